// The block compressor and decompressor, and the frames of a compressed stream.
#include "storage/file/rsLZRWCompression.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/core/Coding.h"
#include "platform/locale/Format.h"
#include "storage/util/rsUtils.h"

namespace vlmx {

namespace {

// ---- Errors -----------------------------------------------------------------------------------

[[noreturn]] void RaiseBlockLength(int64_t length) {
  rsRaiseError(eaLibrary, u"Compressed block length " + IntToStr(length) + u" is out of range.");
}
[[noreturn]] void RaiseTruncated() { rsRaiseError(eaLibrary, u"Compressed block is truncated."); }
[[noreturn]] void RaiseTooLong() { rsRaiseError(eaLibrary, u"Compressed block expands beyond 32782 bytes."); }
[[noreturn]] void RaiseBeforeStart() {
  rsRaiseError(eaLibrary, u"Compressed block copies from before its start.");
}

// ---- Layout -----------------------------------------------------------------------------------

constexpr int32_t kWindow = 4096;
constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 18;
constexpr int32_t kMinRun = 16;
constexpr int32_t kMaxRun = 4095;
constexpr uint8_t kFlagCompressed = 0x40;
constexpr uint8_t kFlagStored = 0x80;

// ---- The match finder -------------------------------------------------------------------------

// The compressor's process-wide state. The hash table: for each hash index of three bytes the
// position where they were last looked up in the current block, as a 16-bit signed number, or
// kEmpty. A position of 32,768 or more reads back negative, at most -32,755, so that both it and
// kEmpty are 4,096 or more behind every position: the window check alone rules them out. And the
// hash index of every position of the current block, computed before the block is walked so
// that the walk does not wait for it.
constexpr int16_t kEmpty = INT16_MIN;
int16_t gHashTable[4096] = {};
uint16_t gHashIndex[rsLZRWBlockSize];

// Until the first block fills it, the table reads as empty too.
[[maybe_unused]] const bool gHashTableEmpty = [] {
  std::fill(std::begin(gHashTable), std::end(gHashTable), kEmpty);
  return true;
}();

// Bits 4 to 15 of hash * 40,543, where hash = ((p[0] * 16) XOR p[1]) * 16 XOR p[2]; the low 16
// bits of the product are all it takes, which lets the loop over a block run in 16-bit lanes.
inline uint16_t HashIndex(const uint8_t* p) {
  const auto h = static_cast<uint16_t>(p[0] << 8 ^ p[1] << 4 ^ p[2]);
  return static_cast<uint16_t>(static_cast<uint16_t>(h * 40543u) >> 4);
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

// The same for a limit of kMaxMatch, which both sides have; without a branch.
inline int32_t CommonLength18(const uint8_t* a, const uint8_t* b) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t a0, b0, a1, b1;
    uint16_t a2, b2;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + 8, 8);
    std::memcpy(&b1, b + 8, 8);
    std::memcpy(&a2, a + 16, 2);
    std::memcpy(&b2, b + 16, 2);
    const uint64_t d0 = a0 ^ b0;
    const uint64_t d1 = a1 ^ b1;
    const uint32_t d2 = (uint32_t{a2} ^ b2) | 0x10000;  // 2 when all equal
    const int32_t z0 = std::countr_zero(d0) / 8;
    const int32_t z1 = std::countr_zero(d1) / 8;
    const int32_t z2 = std::countr_zero(d2) / 8;
    return d0 != 0 ? z0 : d1 != 0 ? 8 + z1 : 16 + z2;
  } else {
    return CommonLength(a, b, kMaxMatch);
  }
}

// Whether the 16 bytes at p are all v.
inline bool AllEqual16(const uint8_t* p, uint8_t v) {
  uint64_t u0, u1;
  std::memcpy(&u0, p, 8);
  std::memcpy(&u1, p + 8, 8);
  const uint64_t vv = v * 0x0101010101010101u;
  return ((u0 ^ vv) | (u1 ^ vv)) == 0;
}

// Looks up and records position x under its hash index; the length of the match with the
// position found, or 0.
inline int32_t Match(const uint8_t* data, int32_t x, int32_t n, uint32_t index, int32_t& position) {
  int16_t& slot = gHashTable[index];
  const int32_t p = slot;
  slot = static_cast<int16_t>(x);  // 32,768 and above read back negative
  if (x - p >= kWindow) return 0;
  const int32_t m =
      n - x >= kMaxMatch ? CommonLength18(data + x, data + p) : CommonLength(data + x, data + p, n - x);
  if (m < kMinMatch) return 0;
  position = p;
  return m;
}

}  // namespace

// ---- Blocks -----------------------------------------------------------------------------------

int32_t FindMatch(const uint8_t* data, int32_t x, int32_t n, int32_t& position) {
  if (n - x < kMinMatch) return 0;
  return Match(data, x, n, HashIndex(data + x), position);
}

int32_t CompressBlock(const uint8_t* data, int32_t n, uint8_t* out) {
  std::fill(std::begin(gHashTable), std::end(gHashTable), kEmpty);
  for (int32_t i = 0; i + 2 < n; ++i) gHashIndex[i] = HashIndex(data + i);
  out[0] = kFlagCompressed;
  int32_t c = 1;  // the current control word
  int32_t y = 3;  // the next output byte
  int32_t x = 0;  // the next input byte
  int32_t b = 0;  // items described by the current control word
  uint32_t w = 0;
  // Copies and literals read 18 bytes at x, and write at most 2 bytes an item: from these two
  // limits on, every item of a control word can go without a check of its own.
  const int32_t fastX = n - kMaxMatch;
  const int32_t fastY = n - 2 * 16;
  while (x < n && y <= n) {
    if (b == 16) {
      out[c] = static_cast<uint8_t>(w >> 8);
      out[c + 1] = static_cast<uint8_t>(w);
      c = y;
      y += 2;
      b = 0;
    }
    if (y <= fastY) {
      // The common case, away from the end and with no run, in short: copies and literals up to
      // the end of the control word.
      for (; b < 16 && x <= fastX; ++b) {
        const uint8_t v = data[x];
        if (data[x + 1] == v && AllEqual16(data + x, v)) break;  // a run: below
        int16_t& slot = gHashTable[gHashIndex[x]];
        const int32_t p = slot;
        slot = static_cast<int16_t>(x);
        // Without a branch on the window, which random data would keep mispredicting: a position
        // out of it compares with position 0 instead, a choice the compiler makes a move.
        const bool near = x - p < kWindow;
        const int32_t m = CommonLength18(data + x, data + (near ? p : 0));
        if (near & (m >= kMinMatch)) {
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
      }
      if (b == 16 || x >= n) continue;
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
    } else if (n - x >= kMinMatch && (m = Match(data, x, n, gHashIndex[x], p)) != 0) {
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

namespace {

// Room on both sides for the decompressor's fast path over one control word: 16 copies of two
// bytes, 16 bytes read ahead and the next control word; 16 copies of 18 bytes and 24 written
// ahead.
constexpr ptrdiff_t kFastInput = 64;
constexpr ptrdiff_t kFastOutput = 16 * kMaxMatch + 24;

// The 16 bits of a control word at the top of 32, followed by a 1 bit: the leading zeros then
// count the literal items up to the next copy or run, or to the end of the word, and once its
// 16 items are done that bit alone is left, on top.
inline uint32_t ControlWord(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | 0x8000; }
constexpr uint32_t kWordDone = 0x80000000;

// The items left in the control word w, literals and copies, when they cannot reach the end of
// either side (kFastInput and kFastOutput): 16 literals at a time and copies in pieces of 8,
// some bytes written beyond the item, to be written over by the next. Stops before a run, and
// returns true then. kChecked: a copy may reach before the start of the output.
template <bool kChecked>
inline bool FastItems(const uint8_t*& in, uint8_t*& y, uint32_t& w, const uint8_t* out) {
  for (;;) {
    const int k = std::countl_zero(w);
    std::memcpy(y, in, 16);
    y += k;
    in += k;
    w <<= k;
    if (w == kWordDone) return false;
    const uint32_t item = uint32_t{in[0]} << 8 | in[1];
    const auto offset = static_cast<int32_t>(item >> 4);
    if (offset == 0) return true;
    if (kChecked && offset > y - out) RaiseBeforeStart();
    const auto length = static_cast<int32_t>(item & 0x0F) + kMinMatch;
    const uint8_t* from = y - offset;
    if (offset >= 8) [[likely]] {
      // In pieces of 8 that never overlap; each sees the ones before written.
      std::memcpy(y, from, 8);
      std::memcpy(y + 8, from + 8, 8);
      std::memcpy(y + 16, from + 16, 8);
    } else {
      for (int32_t i = 0; i < length; ++i) y[i] = from[i];
    }
    y += length;
    in += 2;
    w <<= 1;
    if (w == kWordDone) return false;
  }
}

}  // namespace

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
  uint32_t w = ControlWord(block + 1);
  for (;;) {
    while (end - in >= kFastInput && limit - y >= kFastOutput) {
      // From 4,095 bytes of output on, no copy can reach before its start.
      const bool run =
          y - out >= kWindow - 1 ? FastItems<false>(in, y, w, out) : FastItems<true>(in, y, w, out);
      if (run) break;
      // At least 32 bytes are left: more items follow.
      w = ControlWord(in);
      in += 2;
    }
    // One step with every check: literals, then a control word or a copy or a run.
    if (const int k = std::countl_zero(w); k > 0) {
      const ptrdiff_t avail = end - in;
      const auto n = static_cast<int32_t>(std::min<ptrdiff_t>(k, avail));
      if (limit - y < n) RaiseTooLong();
      if (avail >= 16 && limit - y >= 16)
        std::memcpy(y, in, 16);
      else
        std::memcpy(y, in, static_cast<size_t>(n));
      y += n;
      in += n;
      if (n < k) break;
      w <<= k;
    }
    if (in == end) break;
    if (w == kWordDone) {
      // A control word stands only before an item.
      if (end - in < 3) RaiseTruncated();
      w = ControlWord(in);
      in += 2;
      continue;
    }
    // A copy or a run.
    if (end - in < 2) RaiseTruncated();
    const int32_t offset = in[0] << 4 | in[1] >> 4;
    if (offset != 0) [[likely]] {
      const int32_t length = (in[1] & 0x0F) + kMinMatch;
      if (offset > y - out) RaiseBeforeStart();
      const uint8_t* from = y - offset;
      if (offset >= 8 && limit - y >= 24) {
        // In pieces of 8 that never overlap; each sees the ones before written. The bytes
        // beyond length are written over by what follows.
        std::memcpy(y, from, 8);
        std::memcpy(y + 8, from + 8, 8);
        std::memcpy(y + 16, from + 16, 8);
      } else {
        if (limit - y < length) RaiseTooLong();
        for (int32_t i = 0; i < length; ++i) y[i] = from[i];
      }
      y += length;
      in += 2;
    } else {
      if (end - in < 4) RaiseTruncated();
      const int32_t count = in[1] * 256 + in[2] + kMinRun;
      if (limit - y < count) RaiseTooLong();
      std::memset(y, in[3], static_cast<size_t>(count));
      y += count;
      in += 4;
    }
    w <<= 1;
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
      StoreLE<uint32_t>(frame.get(), static_cast<uint32_t>(l));
      dest.WriteBuffer(frame.get(), int64_t{l} + 4);
    }
    if (got < rsLZRWBlockSize) return;
  }
}

void DecompressStream(TStream& source, TStream& dest) {
  // A memory stream's blocks are expanded where they are, others are read into a buffer.
  auto* const memory = dynamic_cast<TMemoryStream*>(&source);
  std::unique_ptr<uint8_t[]> buffer;
  if (memory == nullptr) buffer = std::make_unique_for_overwrite<uint8_t[]>(rsLZRWMaxBlockLength);
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(rsLZRWBlockSize);
  for (;;) {
    uint8_t head[4];
    if (source.Read(head, 4) < 4) return;
    const uint32_t l = LoadLE<uint32_t>(head);
    if (l == 0) return;
    if (l > static_cast<uint32_t>(rsLZRWMaxBlockLength)) RaiseBlockLength(l);
    const uint8_t* block = buffer.get();
    if (memory != nullptr) {
      const int64_t at = memory->Position();
      // As a read would: a block cut short is consumed and dropped.
      if (at < 0 || memory->Size() - at < static_cast<int64_t>(l)) {
        memory->Seek(0, TSeekOrigin::soEnd);
        return;
      }
      block = memory->Memory() + at;
      memory->Seek(l, TSeekOrigin::soCurrent);
    } else if (source.Read(buffer.get(), l) < static_cast<int64_t>(l)) {
      return;
    }
    const int32_t count = DecompressBlock(block, static_cast<int32_t>(l), out.get());
    dest.WriteBuffer(out.get(), count);
  }
}

}  // namespace vlmx
