// rsUtils: the free routines of the storage library.
//
//   - TrsException and rsRaiseError, which raises it with the fixed prefix of an error area;
//   - the two text forms of binary data: the hex dump (rsBufferToHex, rsHexToBuffer, rsIsHexText,
//     rsHexTextToBuffer) and base64 without padding (rsBase64Encode, rsBase64Decode);
//   - the classification of value texts (rsNumberKind) and date-time equality (rsSameDateTime);
//   - path tokens (rsIsPathDelimiter, rsNextPathToken) and name comparison (rsCompareText);
//   - plain string helpers (rsStrLIComp, rsStrPos, rsHasWideChars, rsSwapByteOrder);
//   - the design-time component search (rsFindComponent).
//
// Example:
//   RawBytes hex = rsBufferToHex("\x0A\xFF", 2);   // "0A,FF"
//   RawBytes bytes = rsHexToBuffer(u"0a, FF", 6);  // "\x0A\xFF"
//   AnsiString b64 = rsBase64Encode("ab", 2);      // "YWI" (no padding)
//   if (hex != "0A,FF" || bytes != "\x0A\xFF" || b64 != "YWI") throw std::logic_error("not as shown");
//
// Contract: the decoders and classifiers never raise and never read outside [text, text+count);
// bad input gives an empty result (decoders), 0 or false (classifiers). Everything runs on the
// caller's thread; the only state is the three process-wide hex writer settings below, which are
// unsynchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/base/Types.h"
#include "storage/util/rsConst.h"

namespace vlmx {

class TComponent;

// ---------------------------------------------------------------------------------------------
// Errors

// The storage library's exception: a message "<area prefix> <detail>", nothing else.
class TrsException : public Exception {
 public:
  using Exception::Exception;
};

// Raised when encrypted data can't be decrypted (a wrong key, damaged data): the encryptor's
// "Can't decrypt section ..." and "Can't load section ... from stream." for an encrypted tree or
// section. Caught as TrsException like every other error of the library.
class TrsDecryptError : public TrsException {
 public:
  using TrsException::TrsException;
};
// What a program shows after the message of a TrsDecryptError, which the message itself can't
// tell: why the data could not be decrypted.
inline constexpr char16_t SrsDecryptHint[] = u" (wrong key or damaged data?)";

// The prefix of an error area (TrsErrorArea); "Storage library error:" for any unnamed code.
const char16_t* rsErrorPrefix(uint8_t code);

// The message of an error: the prefix of code, one space, detail.
WideString rsErrorMessage(uint8_t code, WideStringView detail);

// Raises TrsException with rsErrorMessage(code, detail).
[[noreturn]] void rsRaiseError(uint8_t code, const WideString& detail);

// Replaces each "%s" of pattern by the next argument ("%%" gives '%'); missing arguments give
// nothing.
WideString rsFormat(WideStringView pattern, std::initializer_list<WideStringView> args);

// ---------------------------------------------------------------------------------------------
// Design-time component search

// Containers searched after the owner: the open forms of the application from the last in the
// screen's form list to the first, then the data modules from the last to the first. The forms
// layer installs the provider; without one the search covers the owner only.
using TrsContainerProvider = std::vector<TComponent*> (*)();
void rsSetContainerProvider(TrsContainerProvider provider);
TrsContainerProvider rsContainerProvider();

// Looks into the owner, then every container of the provider except the owner. Within one
// container the owned components are walked from the last to the first and the first one that
// isOfClass accepts is the result; the callback (when set) is called with it. Without a match the
// result is none and the callback is not called.
TComponent* rsFindComponent(const std::function<bool(TComponent*)>& isOfClass, TComponent* owner,
                            const std::function<void(TComponent*)>& callback = nullptr);

// The same with the class given as a type: a component of class T or derived from it.
template <class T>
T* rsFindComponent(TComponent* owner, const std::function<void(T*)>& callback = nullptr) {
  TComponent* found = rsFindComponent(
      [](TComponent* c) { return dynamic_cast<T*>(c) != nullptr; }, owner,
      callback ? std::function<void(TComponent*)>([&](TComponent* c) { callback(dynamic_cast<T*>(c)); })
               : std::function<void(TComponent*)>());
  return dynamic_cast<T*>(found);
}

// ---------------------------------------------------------------------------------------------
// Values

// True when |a - b| is strictly less than one millisecond (1.1574074074074074e-8 day).
bool rsSameDateTime(TDateTime a, TDateTime b);

// Number classification of a value text: 0 not a number, 1 integer that fits 32 bits, 2 decimal
// fraction (the decimal separator of FormatSettings()), 3 integer that needs 64 bits.
enum : int { nkNone = 0, nkInteger = 1, nkFloat = 2, nkInt64 = 3 };
int rsNumberKind(const WideChar* text, size_t count);
inline int rsNumberKind(WideStringView text) { return rsNumberKind(text.data(), text.size()); }

// ---------------------------------------------------------------------------------------------
// Hex text

// The hex writer's process-wide settings. A caller that wants other values sets them right before
// one conversion: a wrapped conversion resets rsHexStartColumn to 0, a compact one resets
// rsHexCompact to false. rsHexLineBreak is never reset.
extern AnsiString rsHexLineBreak;  // written when a line is full; initially CR LF
extern int32_t rsHexStartColumn;   // characters already on the first line; initially 0
extern bool rsHexCompact;          // bare digit pairs; initially false

// Puts the three settings back, when it goes, to the values they had when it was made: a writer
// that sets them for its own conversions leaves them to everyone else as it found them, also when
// it fails.
class TrsHexSettingsGuard {
 public:
  TrsHexSettingsGuard() = default;
  ~TrsHexSettingsGuard() {
    rsHexLineBreak = std::move(FLineBreak);
    rsHexStartColumn = FStartColumn;
    rsHexCompact = FCompact;
  }
  TrsHexSettingsGuard(const TrsHexSettingsGuard&) = delete;
  TrsHexSettingsGuard& operator=(const TrsHexSettingsGuard&) = delete;

 private:
  AnsiString FLineBreak = rsHexLineBreak;
  int32_t FStartColumn = rsHexStartColumn;
  bool FCompact = rsHexCompact;
};

// Where a text writer hands its output: called with each consecutive piece of the text, in
// order. It refers to the callable it was made from, which must outlive it.
class TrsTextSink {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, TrsTextSink> &&
           std::is_invocable_v<F&, const char*, size_t>)
      TrsTextSink(F&& f)  // NOLINT(google-explicit-constructor): a callable stands for a sink
      : FTarget(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        FPut([](void* target, const char* text, size_t count) {
          (*static_cast<std::remove_reference_t<F>*>(target))(text, count);
        }) {}
  void operator()(const char* text, size_t count) const { FPut(FTarget, text, count); }

 private:
  void* FTarget;
  void (*FPut)(void* target, const char* text, size_t count);
};

// Upper-case digit pairs. Wrapped (default): pairs separated by commas, a line break written
// when a line is full (26 pairs on a line with the initial settings; the last byte never starts a
// line by itself). Compact: the pairs alone. No bytes give an empty text.
AnsiString rsBufferToHex(const void* buffer, size_t count);
inline AnsiString rsBufferToHex(std::string_view bytes) { return rsBufferToHex(bytes.data(), bytes.size()); }
// The same text handed to sink in pieces instead of built whole, with the same use of the
// settings; for writers that stage their output (the XML storage writer).
void rsBufferToHex(const void* buffer, size_t count, TrsTextSink sink);

// One byte per digit pair; CR, LF, space, ',' and '\' are skipped between pairs. Anything else,
// or a text ending after the first digit of a pair, gives an empty result.
RawBytes rsHexToBuffer(const WideChar* text, size_t count);
inline RawBytes rsHexToBuffer(WideStringView text) { return rsHexToBuffer(text.data(), text.size()); }

// Whether a value text looks like a hex dump: only hex digits (h), commas (c), CR and LF, and
// either h >= 2 with no comma, or c > 0, h > c and h / c <= 4.
bool rsIsHexText(const WideChar* text, size_t count);
inline bool rsIsHexText(WideStringView text) { return rsIsHexText(text.data(), text.size()); }

// rsIsHexText(text) && !(bytes = rsHexToBuffer(text)).empty(), in one pass: whether text is a hex
// text that decodes to at least one byte, with those bytes in bytes (its content is unspecified
// when the result is false).
bool rsHexTextToBuffer(const WideChar* text, size_t count, RawBytes& bytes);
inline bool rsHexTextToBuffer(WideStringView text, RawBytes& bytes) {
  return rsHexTextToBuffer(text.data(), text.size(), bytes);
}

// ---------------------------------------------------------------------------------------------
// Base64 (RFC 4648 alphabet, no padding)

AnsiString rsBase64Encode(const void* buffer, size_t count);
inline AnsiString rsBase64Encode(std::string_view bytes) {
  return rsBase64Encode(bytes.data(), bytes.size());
}

// Any character outside the alphabet ('=' and white space included), or one leftover character,
// gives an empty result. Two or three leftover characters give one or two more bytes; their
// unused low bits are ignored.
RawBytes rsBase64Decode(const char* text, size_t count);
inline RawBytes rsBase64Decode(std::string_view text) { return rsBase64Decode(text.data(), text.size()); }

// ---------------------------------------------------------------------------------------------
// Paths

// True for '/' and '\'.
constexpr bool rsIsPathDelimiter(WideChar c) { return c == u'/' || c == u'\\'; }

// The characters from pos up to (not including) the next delimiter at or after pos, or to the
// end. pos (0-based) is set to that delimiter's index, or to the length when there is none; the
// caller steps over the delimiter. A pos at or beyond the end gives an empty token and sets pos to
// the length; a pos on a delimiter gives an empty token and leaves pos unchanged.
WideString rsNextPathToken(WideStringView path, size_t& pos);
// The same without copying: the token is a view into path.
WideStringView rsNextPathTokenView(WideStringView path, size_t& pos);

// ---------------------------------------------------------------------------------------------
// Comparison, search and byte order

// Case-insensitive comparison in the user's locale (platform/locale/Compare.h): negative, 0 or
// positive. Orders and matches every name of the library.
int rsCompareText(WideStringView a, WideStringView b);

// A name's order word (CompareTextLocaleWord): searches that compare one name with many compare
// the words first and the names only where the words leave it open. 0 when the name has none.
uint64_t rsNameWord(WideStringView name);
// rsCompareText(a, b) for two names with their words.
inline int rsCompareNames(WideStringView a, uint64_t aWord, WideStringView b, uint64_t bWord) {
  if (aWord != 0 && bWord != 0) {
    if (aWord != bWord) return aWord < bWord ? -1 : 1;
    if ((aWord & 0xFF) == 0) return 0;  // both shorter than the word
  }
  return rsCompareText(a, b);
}

// Compares at most maxLen units of two NUL-terminated texts, folding only 'a'..'z' to upper case;
// 0 when both end at the same place, else the difference of the first differing folded units.
int rsStrLIComp(const WideChar* a, const WideChar* b, size_t maxLen);
// The same on counted texts: the end of a view counts as a NUL.
int rsStrLIComp(WideStringView a, WideStringView b, size_t maxLen);

// The first occurrence of pattern in text, or none. Only positions whose unit equals the
// pattern's first unit are candidates; that unit must be U+0001..U+00FF, and an empty pattern
// finds nothing.
const WideChar* rsStrPos(const WideChar* text, const WideChar* pattern);
// The same on counted texts: the index of the match, or WideStringView::npos.
size_t rsStrPos(WideStringView text, WideStringView pattern);

// True when any character is above U+00FF.
bool rsHasWideChars(WideStringView text);

// Swaps the two bytes of every UTF-16 unit in place, stopping at the first zero unit (turns
// big-endian UTF-16 text into the native order). The counted form also stops after count units.
void rsSwapByteOrder(WideChar* text);
void rsSwapByteOrder(WideChar* text, size_t count);

}  // namespace vlmx
