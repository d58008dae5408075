// Fuzz target: arbitrary bytes as the frames of a compressed stream (DecompressStream), and as
// the input of the compressor.
//
// Input: one control byte, then the data.
//   bit 0     the data are compressed first: the frames must expand back to the data
//   bits 1-7  unused
// Expanding either succeeds, with at most 32,782 bytes per frame, or raises TrsException with one
// of the decompressor's messages. What expands compresses and expands back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/core/Streams.h"
#include "storage/file/rsLZRWCompression.h"
#include "storage/util/rsUtils.h"

using namespace vlmx;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Expand(const uint8_t* data, size_t size, TMemoryStream& out) {
  TMemoryStream in;
  in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  try {
    DecompressStream(in, out);
    return true;
  } catch (const TrsException& e) {
    const WideString& m = e.Message();
    Check(m == u"Storage library error: Compressed block is truncated." ||
          m == u"Storage library error: Compressed block expands beyond 32782 bytes." ||
          m == u"Storage library error: Compressed block copies from before its start." ||
          (m.starts_with(u"Storage library error: Compressed block length ") &&
           m.ends_with(u" is out of range.")));
    return false;
  }
}

void RoundTrip(const uint8_t* data, size_t size) {
  TMemoryStream in, packed, out;
  in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  CompressStream(in, packed);
  // At most one byte and a frame length more than the data per block.
  Check(packed.Size() <= static_cast<int64_t>(size + (size / rsLZRWBlockSize + 1) * 5));
  Check(Expand(packed.Memory(), static_cast<size_t>(packed.Size()), out));
  Check(out.Size() == static_cast<int64_t>(size));
  Check(size == 0 || std::memcmp(out.Memory(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  ++data;
  --size;
  if (control & 1) {
    RoundTrip(data, size);
    return 0;
  }
  TMemoryStream out;
  Expand(data, size, out);
  // Every frame takes at least five bytes and gives at most one block.
  Check(out.Size() <= static_cast<int64_t>(size / 5) * rsLZRWBlockSize);
  if (out.Size() > 0) RoundTrip(out.Memory(), static_cast<size_t>(out.Size()));
  return 0;
}
