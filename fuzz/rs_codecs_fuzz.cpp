// The hex and base64 readers and the value-text classifiers on arbitrary input. The input is
// taken both as 8-bit base64 text and as UTF-16 units (two bytes each); readers must never read
// past their input, and what a writer produces must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "storage/util/rsUtils.h"

using namespace vlmx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);

  // Base64: decode anything; encode the bytes and read them back.
  const RawBytes decoded = rsBase64Decode(text, size);
  if (decoded.size() > size) std::abort();
  if (rsBase64Decode(rsBase64Encode(data, size)) != std::string(text, size)) std::abort();

  // UTF-16 readers on a copy of exactly size / 2 units.
  const size_t units = size / 2;
  auto* wide = new WideChar[units ? units : 1];
  if (units) std::memcpy(wide, data, units * sizeof(WideChar));
  const RawBytes hexBytes = rsHexToBuffer(wide, units);
  if (hexBytes.size() > units / 2) std::abort();
  rsIsHexText(wide, units);
  const int kind = rsNumberKind(wide, units);
  if (kind < 0 || kind > 3) std::abort();
  rsSwapByteOrder(wide, units);
  delete[] wide;

  // Hex: what the writer makes, the reader takes back.
  rsHexCompact = size % 2 == 0;
  rsHexStartColumn = static_cast<int32_t>(size % 80);
  const AnsiString hex = rsBufferToHex(data, size);
  const WideString hexText(hex.begin(), hex.end());
  if (rsHexToBuffer(hexText) != std::string(text, size)) std::abort();
  return 0;
}
