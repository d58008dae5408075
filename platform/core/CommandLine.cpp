// TConsoleStreamBuf: buffered console text, written in whole UTF-8 sequences.
#include "platform/core/CommandLine.h"

namespace vlmx {

namespace {
constexpr size_t kFlushAt = 8192;

// The length of the longest prefix of text that ends on a whole UTF-8 sequence.
size_t WholeSequences(std::string_view text) {
  size_t end = text.size();
  // Look back over at most three continuation bytes for a lead byte whose sequence is cut.
  for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    const size_t length = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 1;
    if (length > back) end = text.size() - back;
    break;
  }
  return end;
}
}  // namespace

TConsoleStreamBuf::~TConsoleStreamBuf() { Flush(true); }

TConsoleStreamBuf::int_type TConsoleStreamBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  FPending += traits_type::to_char_type(ch);
  if (FPending.size() >= kFlushAt && !Flush(false)) return traits_type::eof();
  return ch;
}

std::streamsize TConsoleStreamBuf::xsputn(const char* s, std::streamsize n) {
  FPending.append(s, static_cast<size_t>(n));
  if (FPending.size() >= kFlushAt && !Flush(false)) return 0;
  return n;
}

int TConsoleStreamBuf::sync() { return Flush(false) ? 0 : -1; }

// False once a write failed (what is pending then is dropped: the stream is bad).
bool TConsoleStreamBuf::Flush(bool all) {
  const size_t n = all ? FPending.size() : WholeSequences(FPending);
  if (FError != 0) {
    FPending.clear();
    return false;
  }
  if (n == 0) return true;
  FError = ConsoleWrite(FStream, std::string_view(FPending).substr(0, n));
  FPending.erase(0, n);
  return FError == 0;
}

TStandardInputBuf::int_type TStandardInputBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::ptrdiff_t n = StandardInputRead(FBuffer, sizeof FBuffer, FError);
  if (n <= 0) return traits_type::eof();
  setg(FBuffer, FBuffer, FBuffer + n);
  return traits_type::to_int_type(*gptr());
}

}  // namespace vlmx
