// The block compressor and decompressor, and the frames of a compressed stream.
#include "storage/file/rsLZRWCompression.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/locale/Format.h"
#include "storage/file/rsByteCoding.h"
#include "storage/util/rsUtils.h"

namespace {

// ---- Errors -----------------------------------------------------------------------------------

[[noreturn]] void RaiseBlockLength(int64_t length) {
  rsRaiseError(eaLibrary, u"Compressed block length " + IntToStr(length) +
                              u" is out of range.");
}
[[noreturn]] void RaiseTruncated() { rsRaiseError(eaLibrary, u"Compressed block is truncated."); }
[[noreturn]] void RaiseTooLong() {
  rsRaiseError(eaLibrary, u"Compressed block expands beyond 32782 bytes.");
}
[[noreturn]] void RaiseBeforeStart() {
  rsRaiseError(eaLibrary, u"Compressed block copies from before its start.");
}

// ---- The match finder -------------------------------------------------------------------------

constexpr int32_t kWindow = 4096;
constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 18;
constexpr int32_t kMinRun = 16;
constexpr int32_t kMaxRun = 4095;
constexpr uint8_t kFlagCompressed = 0x40;
constexpr uint8_t kFlagStored = 0x80;

// The process-wide hash table: for each hash of three bytes the position where they were last
// seen in the current block, as a 16-bit signed number, or -1. Filled with -1 by CompressBlock.
int16_t gHashTable[4096];

uint32_t HashIndex(const uint8_t* p) {
  const uint32_t h = (((uint32_t{p[0]} << 4) ^ p[1]) << 4) ^ p[2];
  return ((h * 40543u) >> 4) & 0x0FFF;
}

// The number of leading bytes a and b have in common, at most limit.
inline int32_t CommonLength(const uint8_t* a, const uint8_t* b, int32_t limit) {
  int32_t m = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; m + 8 <= limit; m += 8) {
      uint64_t u, v;
      std::memcpy(&u, a + m, 8);
      std::memcpy(&v, b + m, 8);
      if (const uint64_t d = u ^ v) return m + std::countr_zero(d) / 8;
    }
  }
  while (m < limit && a[m] == b[m]) ++m;
  return m;
}

inline int32_t Match(const uint8_t* data, int32_t x, int32_t n, int32_t& position) {
  if (n - x < kMinMatch) return 0;
  int16_t& slot = gHashTable[HashIndex(data + x)];
  const int32_t p = slot;
  slot = static_cast<int16_t>(x);  // 32,768 and above read back negative
  if (p < 0 || x - p >= kWindow) return 0;
  const int32_t m = CommonLength(data + x, data + p, std::min(kMaxMatch, n - x));
  if (m < kMinMatch) return 0;
  position = p;
  return m;
}

}  // namespace

// ---- Blocks -----------------------------------------------------------------------------------

int32_t FindMatch(const uint8_t* data, int32_t x, int32_t n, int32_t& position) {
  return Match(data, x, n, position);
}

int32_t CompressBlock(const uint8_t* data, int32_t n, uint8_t* out) {
  std::fill(std::begin(gHashTable), std::end(gHashTable), int16_t{-1});
  out[0] = kFlagCompressed;
  int32_t c = 1;  // the current control word
  int32_t y = 3;  // the next output byte
  int32_t x = 0;  // the next input byte
  int32_t b = 0;  // items described by the current control word
  uint32_t w = 0;
  while (x < n && y <= n) {
    if (b == 16) {
      out[c] = static_cast<uint8_t>(w >> 8);
      out[c + 1] = static_cast<uint8_t>(w);
      c = y;
      y += 2;
      b = 0;
    }
    const uint8_t v = data[x];
    const int32_t runLimit = std::min(kMaxRun, n - x);
    int32_t r = 1;
    if (runLimit > 1 && data[x + 1] == v) r = 1 + CommonLength(data + x + 1, data + x, runLimit - 1);
    int32_t p = 0;
    int32_t m = 0;
    if (r >= kMinRun) {
      const int32_t k = r - kMinRun;
      out[y] = 0;
      out[y + 1] = static_cast<uint8_t>(k >> 8);
      out[y + 2] = static_cast<uint8_t>(k);
      out[y + 3] = v;
      y += 4;
      x += r;
      w = w * 2 + 1;
    } else if ((m = Match(data, x, n, p)) != 0) {
      const int32_t k = (x - p) * 16 + (m - kMinMatch);
      out[y] = static_cast<uint8_t>(k >> 8);
      out[y + 1] = static_cast<uint8_t>(k);
      y += 2;
      x += m;
      w = w * 2 + 1;
    } else {
      out[y++] = v;
      ++x;
      w = w * 2;
    }
    ++b;
  }
  w <<= 16 - b;
  out[c] = static_cast<uint8_t>(w >> 8);
  out[c + 1] = static_cast<uint8_t>(w);
  if (y <= n) return y;
  out[0] = kFlagStored;
  std::memcpy(out + 1, data, static_cast<size_t>(n));
  return n + 1;
}

int32_t DecompressBlock(const uint8_t* block, int32_t l, uint8_t* out) {
  if (l < 1 || l > rsLZRWMaxBlockLength) RaiseBlockLength(l);
  if (block[0] == kFlagStored) {
    std::memcpy(out, block + 1, static_cast<size_t>(l - 1));
    return l - 1;
  }
  if (l < 3) RaiseTruncated();
  const uint8_t* in = block + 3;
  const uint8_t* const end = block + l;
  uint8_t* y = out;
  uint8_t* const limit = out + rsLZRWBlockSize;
  uint32_t w = uint32_t{block[1]} << 8 | block[2];
  int bits = 16;
  while (in < end) {
    if (bits == 0) {
      // A control word stands only before an item.
      if (end - in < 3) RaiseTruncated();
      w = uint32_t{in[0]} << 8 | in[1];
      in += 2;
      bits = 16;
    }
    if ((w & 0x8000) == 0) {
      if (y == limit) RaiseTooLong();
      *y++ = *in++;
    } else {
      if (end - in < 2) RaiseTruncated();
      const int32_t offset = in[0] << 4 | in[1] >> 4;
      if (offset == 0) {
        if (end - in < 4) RaiseTruncated();
        const int32_t count = in[1] * 256 + in[2] + kMinRun;
        if (limit - y < count) RaiseTooLong();
        std::memset(y, in[3], static_cast<size_t>(count));
        y += count;
        in += 4;
      } else {
        const int32_t length = (in[1] & 0x0F) + kMinMatch;
        if (offset > y - out) RaiseBeforeStart();
        if (limit - y < length) RaiseTooLong();
        const uint8_t* from = y - offset;
        if (offset >= 16 && limit - y >= kMaxMatch) {
          // Whole: 16 bytes that cannot overlap, then two that see those 16 written.
          std::memcpy(y, from, 16);
          std::memcpy(y + 16, from + 16, 2);
        } else if (offset >= length) {
          std::memcpy(y, from, static_cast<size_t>(length));
        } else {
          for (int32_t i = 0; i < length; ++i) y[i] = from[i];
        }
        y += length;
        in += 2;
      }
    }
    w <<= 1;
    --bits;
  }
  return static_cast<int32_t>(y - out);
}

// ---- Streams ----------------------------------------------------------------------------------

void CompressStream(TStream& source, TStream& dest) {
  const auto in = std::make_unique_for_overwrite<uint8_t[]>(rsLZRWBlockSize);
  const auto frame = std::make_unique_for_overwrite<uint8_t[]>(4 + rsLZRWCompressRoom(rsLZRWBlockSize));
  for (;;) {
    const int64_t got = source.Read(in.get(), rsLZRWBlockSize);
    if (got > 0) {
      const int32_t l = CompressBlock(in.get(), static_cast<int32_t>(got), frame.get() + 4);
      PutFixed32(frame.get(), static_cast<uint32_t>(l));
      dest.WriteBuffer(frame.get(), int64_t{l} + 4);
    }
    if (got < rsLZRWBlockSize) return;
  }
}

void DecompressStream(TStream& source, TStream& dest) {
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(rsLZRWMaxBlockLength);
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(rsLZRWBlockSize);
  for (;;) {
    uint8_t head[4];
    if (source.Read(head, 4) < 4) return;
    const uint32_t l = GetFixed32(head);
    if (l == 0) return;
    if (l > static_cast<uint32_t>(rsLZRWMaxBlockLength)) RaiseBlockLength(l);
    if (source.Read(block.get(), l) < static_cast<int64_t>(l)) return;
    const int32_t count = DecompressBlock(block.get(), static_cast<int32_t>(l), out.get());
    dest.WriteBuffer(out.get(), count);
  }
}
