// Block compression: the exact bytes of compressed blocks, the frames of a compressed stream,
// round trips, and decompression of damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "StorageTestSupport.h"
#include "platform/core/Coding.h"
#include "storage/file/rsLZRWCompression.h"
#include "storage/util/rsUtils.h"
#include "support/ExceptionMessage.h"

using namespace vlmx;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Repeat(const Bytes& piece, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Bytes Compress(const Bytes& data) {
  Bytes out(static_cast<size_t>(rsLZRWCompressRoom(static_cast<int32_t>(data.size()))));
  const int32_t l = CompressBlock(data.data(), static_cast<int32_t>(data.size()), out.data());
  out.resize(static_cast<size_t>(l));
  return out;
}

Bytes Decompress(const Bytes& block) {
  Bytes out(static_cast<size_t>(rsLZRWBlockSize));
  out.resize(
      static_cast<size_t>(DecompressBlock(block.data(), static_cast<int32_t>(block.size()), out.data())));
  return out;
}

Bytes StreamBytes(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

Bytes CompressAll(const Bytes& data) {
  TMemoryStream in, out;
  in.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  in.SetPosition(0);
  CompressStream(in, out);
  return StreamBytes(out);
}

// A stream that is no memory stream, over bytes held apart.
class TOtherStream : public TStream {
 public:
  explicit TOtherStream(Bytes bytes) : FBytes(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FBytes.size()) - FPosition);
    if (n <= 0) return 0;
    std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? FPosition
                                                            : static_cast<int64_t>(FBytes.size());
    return FPosition = std::max<int64_t>(0, base + offset);
  }

 private:
  Bytes FBytes;
  int64_t FPosition = 0;
};

// Expands frames from a memory stream and from another kind of stream; both must agree.
Bytes DecompressAll(const Bytes& frames) {
  TMemoryStream in, out;
  in.WriteBuffer(frames.data(), static_cast<int64_t>(frames.size()));
  in.SetPosition(0);
  DecompressStream(in, out);
  TOtherStream other(frames);
  TMemoryStream otherOut;
  DecompressStream(other, otherOut);
  EXPECT_EQ(StreamBytes(otherOut), StreamBytes(out));
  return StreamBytes(out);
}

Bytes Frame(const Bytes& block) {
  Bytes head(4);
  StoreLE<uint32_t>(head.data(), static_cast<uint32_t>(block.size()));
  return head + block;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(gen());
  return out;
}

// Content with everything the compressor produces: runs of varying length (some long enough
// for a run item, some not), words that repeat near and far, and random bytes.
Bytes MixedContent(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  const char* const words[] = {"<key name=\"", "value", "\"/>\r\n", "Section", "0123456789", "true"};
  Bytes out;
  while (out.size() < size) {
    switch (gen() % 4) {
      case 0:
        out.insert(out.end(), 1 + gen() % 40, static_cast<uint8_t>(gen()));
        break;
      case 1:
      case 2: {
        const std::string_view word = words[gen() % 6];
        out.insert(out.end(), word.begin(), word.end());
        break;
      }
      default:
        for (uint32_t i = gen() % 8; i > 0; --i) out.push_back(static_cast<uint8_t>(gen()));
    }
  }
  out.resize(size);
  return out;
}

// Mostly random bytes with now and then a few bytes repeated from shortly before: compressed
// blocks come out about as long as their input, so the compressor works near the point where it
// gives up and stores the block.
Bytes NearlyRandom(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out;
  while (out.size() < size) {
    if (out.size() > 64 && gen() % 6 == 0) {
      const size_t from = out.size() - 8 - gen() % 56;
      const uint32_t length = 3 + gen() % 4;
      for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = out[from + i];
        out.push_back(byte);
      }
    } else {
      out.push_back(static_cast<uint8_t>(gen()));
    }
  }
  out.resize(size);
  return out;
}

// CompressBlock as plainly as the block layout reads, one byte and one check at a time: the
// bytes every other way of compressing must give.
Bytes PlainCompress(const uint8_t* data, int32_t n) {
  std::vector<int32_t> table(4096, -1);
  Bytes out(static_cast<size_t>(n) + 6);
  out[0] = 0x40;
  int32_t c = 1, y = 3, x = 0, b = 0;
  uint32_t w = 0;
  while (x < n && y <= n) {
    if (b == 16) {
      out[c] = static_cast<uint8_t>(w >> 8);
      out[c + 1] = static_cast<uint8_t>(w);
      c = y;
      y += 2;
      b = 0;
    }
    int32_t r = 1;
    while (r < 4095 && x + r < n && data[x + r] == data[x]) ++r;
    int32_t m = 0, p = -1;
    if (r < 16 && n - x >= 3) {
      const uint32_t h = ((data[x] * 16u) ^ data[x + 1]) * 16u ^ data[x + 2];
      const uint32_t index = (h * 40543u >> 4) & 0x0FFF;
      p = table[index];
      table[index] = x;
      if (p >= 0 && p < 32768 && x - p < 4096)
        while (m < 18 && x + m < n && data[x + m] == data[p + m]) ++m;
    }
    if (r >= 16) {
      out[y] = 0;
      out[y + 1] = static_cast<uint8_t>((r - 16) >> 8);
      out[y + 2] = static_cast<uint8_t>(r - 16);
      out[y + 3] = data[x];
      y += 4;
      x += r;
      w = w * 2 + 1;
    } else if (m >= 3) {
      const int32_t k = (x - p) * 16 + (m - 3);
      out[y] = static_cast<uint8_t>(k >> 8);
      out[y + 1] = static_cast<uint8_t>(k);
      y += 2;
      x += m;
      w = w * 2 + 1;
    } else {
      out[y++] = data[x++];
      w = w * 2;
    }
    ++b;
  }
  w <<= 16 - b;
  out[c] = static_cast<uint8_t>(w >> 8);
  out[c + 1] = static_cast<uint8_t>(w);
  if (y <= n) {
    out.resize(static_cast<size_t>(y));
  } else {
    out.assign(data, data + n);
    out.insert(out.begin(), 0x80);
  }
  return out;
}

std::string Hexed(const Bytes& b) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    if (!s.empty()) s += ' ';
    s += kDigits[v >> 4];
    s += kDigits[v & 15];
  }
  return s;
}

}  // namespace

// ---- Exact blocks -----------------------------------------------------------------------------

TEST(rsLZRWCompression, CompressBlockGivesTheExactBlock) {
  const Bytes distinct17 = ToBytes(Hex("0102030405060708090a0b0c0d0e0f1011"));
  struct Case {
    const char* Name;
    Bytes Input;
    const char* Expected;
  };
  const Case cases[] = {
      {"one byte is stored", ToBytes("A"), "80 41"},
      {"three literals would not fit", ToBytes("abc"), "80 61 62 63"},
      // Three literals, then a copy 3 back of 6 bytes: K = 3 * 16 + (6 - 3).
      {"copy overlapping its output", ToBytes("abcabcabc"), "40 10 00 61 62 63 00 33"},
      // 15 equal bytes are no run: a literal and a copy 1 back of 14.
      {"15 equal bytes", Bytes(15, 'v'), "40 40 00 76 00 1b"},
      {"16 equal bytes are a run", Bytes(16, 'v'), "40 80 00 00 00 00 76"},
      {"100 equal bytes", Bytes(100, 'x'), "40 80 00 00 00 54 78"},
      // A run holds at most 4,095 bytes; the byte left is a literal.
      {"4096 equal bytes", Bytes(4096, 'z'), "40 80 00 00 0f ef 7a 7a"},
      {"5000 equal bytes", Bytes(5000, 'z'), "40 c0 00 00 0f ef 7a 00 03 79 7a"},
      // The 17th item stands behind a second control word.
      {"second control word", distinct17 + Bytes(40, 'z'),
       "40 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 40 00 11 00 00 18 7a"},
      // The farthest copy reaches 4,095 bytes back; 4,096 is out of the window.
      {"copy 4095 back", ToBytes("XYZ") + Bytes(4092, 0) + ToBytes("XYZ"),
       "40 18 00 58 59 5a 00 0f ec 00 ff f0"},
      {"4096 back is no copy", ToBytes("XYZ") + Bytes(4093, 0) + ToBytes("XYZ"),
       "40 10 00 58 59 5a 00 0f ed 00 58 59 5a"},
      // Eight full runs, a literal 0 and a copy 1 back of 7 (K = 0x14); the letters from
      // position 32,768 on are recorded as negative positions and never match again.
      {"positions from 32768 never match", Bytes(32768, 0) + ToBytes("abcdefgabcdefg"),
       "40 ff 40 00 0f ef 00 00 0f ef 00 00 0f ef 00 00 0f ef 00 00 0f ef 00 00 0f ef 00 00 0f ef 00 "
       "00 0f ef 00 00 00 14 61 62 63 64 65 66 00 00 67 61 62 63 64 65 66 67"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes block = Compress(c.Input);
    EXPECT_EQ(Hexed(block), c.Expected);
    EXPECT_EQ(Decompress(block), c.Input);
  }
}

TEST(rsLZRWCompression, CompressBlockGivesThePlainAlgorithmsBytes) {
  // Every size near both ends of a block and a stride between, through content of every kind,
  // and runs that start where the last 18 bytes of a block begin.
  Bytes runsAtTheEnd = MixedContent(rsLZRWBlockSize, 17);
  for (int32_t n : {40, 200, 5000, rsLZRWBlockSize})
    std::fill(runsAtTheEnd.begin() + (n - 22), runsAtTheEnd.begin() + (n - 3), uint8_t{'r'});
  const Bytes contents[] = {
      MixedContent(rsLZRWBlockSize, 13),
      Repeat(ToBytes("<key name=\"width\">1024</key>\r\n"), 1200),
      RandomBytes(rsLZRWBlockSize, 9),
      NearlyRandom(rsLZRWBlockSize, 21),
      runsAtTheEnd,
  };
  int stored = 0;
  for (const Bytes& content : contents) {
    for (int32_t n = 1; n <= rsLZRWBlockSize; ++n) {
      if (n > 80 && n < rsLZRWBlockSize - 80 && n % 997 != 0) continue;
      // The input alone in its buffer, and no more room for the output than promised.
      const Bytes input(content.begin(), content.begin() + n);
      const Bytes expected = PlainCompress(input.data(), n);
      ASSERT_EQ(Compress(input), expected) << n;
      stored += expected[0] == 0x80;
    }
  }
  EXPECT_GT(stored, 0);
}

TEST(rsLZRWCompression, FindMatchRecordsEveryPositionItLooksAt) {
  const Bytes data = ToBytes("abcXabcabcabcabcabcabcabcabcab");
  Bytes scratch(16);
  CompressBlock(ToBytes("q").data(), 1, scratch.data());  // an empty table
  int32_t p = -7;
  EXPECT_EQ(FindMatch(data.data(), 0, 30, p), 0);
  EXPECT_EQ(p, -7);
  EXPECT_EQ(FindMatch(data.data(), 4, 30, p), 3);  // "abc" again, then 'X' differs from 'a'
  EXPECT_EQ(p, 0);
  EXPECT_EQ(FindMatch(data.data(), 7, 30, p), 18);  // at most 18, from the latest position
  EXPECT_EQ(p, 4);
  EXPECT_EQ(FindMatch(data.data(), 7, 12, p), 5);   // never past n
  EXPECT_EQ(FindMatch(data.data(), 28, 30, p), 0);  // fewer than three bytes left
}

// ---- Frames -----------------------------------------------------------------------------------

TEST(rsLZRWCompression, BlockSizeDecidesTheFrames) {
  const Bytes data = MixedContent(32783, 5);
  const Bytes full(data.begin(), data.begin() + 32782);
  EXPECT_EQ(CompressAll(full), Frame(Compress(full)));
  // One byte more: a second frame holding that byte, stored.
  const Bytes frames = CompressAll(data);
  EXPECT_EQ(frames, Frame(Compress(full)) + Frame({0x80, data.back()}));
  EXPECT_EQ(DecompressAll(frames), data);
  EXPECT_TRUE(CompressAll({}).empty());
}

TEST(rsLZRWCompression, CompressStreamReadsFromThePosition) {
  TMemoryStream in, out;
  in.WriteBuffer("skipABCD", 8);
  in.SetPosition(4);
  out.WriteBuffer("x", 1);
  CompressStream(in, out);
  EXPECT_EQ(StreamBytes(out), ToBytes("x") + Frame({0x80, 'A', 'B', 'C', 'D'}));
}

TEST(rsLZRWCompression, IncompressibleInputIsStored) {
  const Bytes data = RandomBytes(40000, 7);
  const Bytes frames = CompressAll(data);
  const Bytes head(data.begin(), data.begin() + 32782);
  const Bytes tail(data.begin() + 32782, data.end());
  EXPECT_EQ(frames, Frame(Bytes{0x80} + head) + Frame(Bytes{0x80} + tail));
  EXPECT_EQ(DecompressAll(frames), data);
}

TEST(rsLZRWCompression, EverySizeRoundTrips) {
  // Every prefix of one mixed buffer, and a stride through other kinds of content. Unoptimized
  // builds (the sanitizer run) take every size at both ends and every 7th between.
#ifdef NDEBUG
  constexpr int32_t kStride = 1;
#else
  constexpr int32_t kStride = 7;
#endif
  const Bytes mixed = MixedContent(rsLZRWBlockSize, 11);
  const Bytes text = Repeat(ToBytes("<section name=\"TIFF\"><key>As Is</key></section>\r\n"), 700);
  const Bytes random = RandomBytes(rsLZRWBlockSize, 3);
  Bytes out(static_cast<size_t>(rsLZRWCompressRoom(rsLZRWBlockSize)));
  Bytes back(static_cast<size_t>(rsLZRWBlockSize));
  int tested = 0;
  int compressed = 0;
  for (int32_t n = 1; n <= rsLZRWBlockSize; ++n) {
    if (n % kStride != 0 && n > 2000 && n < rsLZRWBlockSize - 2000) continue;
    for (const Bytes* content : {&mixed, &text, &random}) {
      if (content != &mixed && n % 61 != 0 && n < rsLZRWBlockSize - 20) continue;
      const int32_t l = CompressBlock(content->data(), n, out.data());
      ASSERT_LE(l, n + 1) << n;
      if (content == &mixed) {
        ++tested;
        compressed += out[0] == 0x40;
      }
      ASSERT_EQ(DecompressBlock(out.data(), l, back.data()), n) << n;
      ASSERT_EQ(std::memcmp(back.data(), content->data(), static_cast<size_t>(n)), 0) << n;
    }
  }
  EXPECT_GT(compressed, tested * 9 / 10);  // the content did exercise compressed blocks
}

TEST(rsLZRWCompression, ZeroLengthAndTruncatedFramesEndDecompression) {
  const Bytes hello = Frame({0x80, 'h', 'i'});
  struct Case {
    const char* Name;
    Bytes Frames;
  };
  const Case cases[] = {
      {"end of the stream", hello},
      {"zero length", hello + Bytes{0, 0, 0, 0} + Frame({0x80, 'x'})},
      {"length cut short", hello + Bytes{2, 0, 0}},
      {"block cut short", hello + Bytes{9, 0, 0, 0, 0x80, 'a', 'b'}},
      {"damaged block cut short", hello + Bytes{9, 0, 0, 0, 0x40, 0x80, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecompressAll(c.Frames), ToBytes("hi"));
  }
  EXPECT_TRUE(DecompressAll({}).empty());
}

TEST(rsLZRWCompression, AnyFlagButStoredMeansCompressed) {
  for (const uint8_t flag : {0x00, 0x40, 0x7f, 0x81, 0xff})
    EXPECT_EQ(Decompress({flag, 0x80, 0, 0, 0, 84, 'x'}), Bytes(100, 'x')) << int{flag};
}

TEST(rsLZRWCompression, CopiesRepeatTheirOwnOutputByteByByte) {
  // 20 literals, then a copy of 18 bytes from every offset: each byte comes from the output as
  // it stands when that byte is produced.
  const Bytes literals = ToBytes("ABCDEFGHIJKLMNOPQRST");
  for (int offset = 1; offset <= 20; ++offset) {
    SCOPED_TRACE(offset);
    // 16 literals under the first control word; 4 literals and the copy under the second.
    const Bytes block =
        Bytes{0x40, 0x00, 0x00} + Bytes(literals.begin(), literals.begin() + 16) + Bytes{0x08, 0x00} +
        Bytes(literals.begin() + 16, literals.end()) +
        Bytes{static_cast<uint8_t>(offset >> 4), static_cast<uint8_t>((offset & 15) << 4 | 15)};
    Bytes expected = literals;
    for (int i = 0; i < 18; ++i) expected.push_back(expected[expected.size() - static_cast<size_t>(offset)]);
    EXPECT_EQ(Decompress(block), expected);
  }
}

// ---- Damaged input ----------------------------------------------------------------------------

TEST(rsLZRWCompression, MalformedFramesAreRejected) {
  const Bytes eightRuns = Repeat({0x00, 0x0f, 0xef, 0x00}, 8);  // 32,760 zero bytes
  const Bytes sixteenLiterals(16, 'l');
  struct Case {
    const char* Name;
    Bytes Frames;
    const char* Message;
  };
  const Case cases[] = {
      {"frame longer than a stored block",
       {0x10, 0x80, 0, 0},
       "Compressed block length 32784 is out of range."},
      {"frame length above 2 GB",
       {0xff, 0xff, 0xff, 0xff},
       "Compressed block length 4294967295 is out of range."},
      {"no control word", Frame({0x40}), "Compressed block is truncated."},
      {"half a control word", Frame({0x40, 0x80}), "Compressed block is truncated."},
      {"copy cut short", Frame({0x40, 0x80, 0x00, 0x05}), "Compressed block is truncated."},
      {"run cut short", Frame({0x40, 0x80, 0x00, 0x00, 0x00, 0x54}), "Compressed block is truncated."},
      {"second control word alone", Frame(Bytes{0x40, 0, 0} + sixteenLiterals + Bytes{0, 0}),
       "Compressed block is truncated."},
      {"second control word cut short", Frame(Bytes{0x40, 0, 0} + sixteenLiterals + Bytes{0}),
       "Compressed block is truncated."},
      {"copy from nothing", Frame({0x40, 0x80, 0x00, 0x00, 0x10}),
       "Compressed block copies from before its start."},
      {"copy from before the start", Frame({0x40, 0x40, 0x00, 'a', 0x00, 0x20}),
       "Compressed block copies from before its start."},
      {"farthest copy from a short output", Frame({0x40, 0x40, 0x00, 'a', 0xff, 0xff}),
       "Compressed block copies from before its start."},
      {"run beyond the block size",
       Frame(Bytes{0x40, 0xff, 0x80} + eightRuns + Bytes{0x00, 0x00, 0x07, 0x00}),
       "Compressed block expands beyond 32782 bytes."},
      {"literal beyond the block size",
       Frame(Bytes{0x40, 0xff, 0x80} + eightRuns + Bytes{0x00, 0x00, 0x06, 0x00, 'x'}),
       "Compressed block expands beyond 32782 bytes."},
      {"copy beyond the block size",
       Frame(Bytes{0x40, 0xff, 0xc0} + eightRuns + Bytes{0x00, 0x00, 0x04, 0x00, 0x00, 0x10}),
       "Compressed block expands beyond 32782 bytes."},
      {"longest run items", Frame(Bytes{0x40, 0xff, 0x80} + Repeat({0x00, 0x0f, 0xff, 0x00}, 9)),
       "Compressed block expands beyond 32782 bytes."},
  };
  const Bytes before = Frame({0x80, 'o', 'k'});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream in, out;
    const Bytes frames = before + c.Frames;
    in.WriteBuffer(frames.data(), static_cast<int64_t>(frames.size()));
    in.SetPosition(0);
    EXPECT_EQ(MessageOf<TrsException>([&] { DecompressStream(in, out); }),
              std::string("Storage library error: ") + c.Message);
    EXPECT_EQ(StreamBytes(out), ToBytes("ok"));  // the frame before stays
    TOtherStream other(frames);
    EXPECT_EQ(MessageOf<TrsException>([&] { DecompressStream(other, out); }),
              std::string("Storage library error: ") + c.Message);
  }
}

TEST(rsLZRWCompression, CopiesReachBackToTheStartOfTheOutputAndNoFurther) {
  // A run of count bytes, then the farthest copy (4,095 back) and enough literals behind it that
  // the copy is expanded with no end in sight on either side.
  const auto block = [](int count) {
    const int k = count - 16;
    return Bytes{0x40, 0xc0, 0x00, 0x00, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k),
                 'a',  0xff, 0xf0} +
           ToBytes("bcdefghijklmno") + Repeat(Bytes{0x00, 0x00} + ToBytes("opqrstuvwxyz0123"), 6);
  };
  const Bytes fits = Decompress(block(4095));
  ASSERT_EQ(fits.size(), 4095u + 3 + 14 + 6 * 16);
  EXPECT_EQ(Bytes(fits.begin() + 4095, fits.begin() + 4098), ToBytes("aaa"));
  EXPECT_EQ(Bytes(fits.end() - 3, fits.end()), ToBytes("123"));
  for (const int count : {4094, 100, 16}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(MessageOf<TrsException>([&] { Decompress(block(count)); }),
              "Storage library error: Compressed block copies from before its start.");
  }
}

TEST(rsLZRWCompression, LargestBlocksAreAccepted) {
  const Bytes eightRuns = Repeat({0x00, 0x0f, 0xef, 0x00}, 8);
  // Expands to exactly 32,782 bytes: eight runs and one of 22.
  EXPECT_EQ(Decompress(Bytes{0x40, 0xff, 0x80} + eightRuns + Bytes{0x00, 0x00, 0x06, 0x00}), Bytes(32782, 0));
  // ... and with a copy ending on the last byte.
  EXPECT_EQ(Decompress(Bytes{0x40, 0xff, 0xc0} + eightRuns + Bytes{0x00, 0x00, 0x03, 0x00, 0x00, 0x10}),
            Bytes(32782, 0));
  const Bytes stored = Bytes{0x80} + RandomBytes(32782, 5);
  EXPECT_EQ(Decompress(stored), Bytes(stored.begin() + 1, stored.end()));
  Bytes out(static_cast<size_t>(rsLZRWBlockSize));
  const Bytes tooLong(32784, 0x80);
  EXPECT_EQ(MessageOf<TrsException>([&] { DecompressBlock(tooLong.data(), 32784, out.data()); }),
            "Storage library error: Compressed block length 32784 is out of range.");
  EXPECT_EQ(DecompressBlock(tooLong.data(), 1, out.data()), 0);  // a stored block of nothing
}
