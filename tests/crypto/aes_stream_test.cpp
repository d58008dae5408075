// TAESChipher: the stream forms of the cipher buffer.
#include <gtest/gtest.h>

#include "crypto/aes_test_util.h"
#include "crypto/dsrAES.h"
#include "platform/core/Streams.h"

using namespace vlmx;

using namespace aes_test;

namespace {

// Takes the bytes from the start of the stream's memory up to Size, whatever the current position,
// and leaves that position alone.
RawBytes ReadAll(TMemoryStream& stream) {
  return RawBytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

}  // namespace

TEST(TAESChipherStream, RoundTripFromTheCurrentPositions) {
  for (TAESChipherMode mode : {cmECB, cmCBC})
    for (int n : {1, 15, 16, 17, 50, 4096, 4097, 10000}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " n " << n);
      TAESChipher cipher = KeyedCipher(mode);
      const RawBytes plain = Pattern(n, n);
      TMemoryStream src, sealed, back;
      // The 4 bytes of "head" lie before the starting position and must stay out of the cipher
      // text.
      src.WriteBuffer("head", 4);
      src.WriteBuffer(plain.data(), n);
      src.SetPosition(4);
      // Writing "xy" leaves the position at 2, so the cipher buffer has to follow these bytes;
      // substr(2) below cuts them off again.
      sealed.WriteBuffer("xy", 2);
      ASSERT_EQ(cipher.StreamEncrypt(&src, &sealed), n);
      EXPECT_EQ(src.Position(), src.Size());
      const RawBytes written = ReadAll(sealed).substr(2);
      EXPECT_EQ(written, cipher.StringEncrypt(plain));

      sealed.SetPosition(2);
      // The result counts cipher bytes read, not plain bytes written: for n = 17 it is 36.
      ASSERT_EQ(cipher.StreamDecrypt(&sealed, &back), static_cast<int32_t>(written.size()));
      EXPECT_EQ(ReadAll(back), plain);
    }
}

TEST(TAESChipherStream, ResultCodes) {
  TAESChipher cipher = KeyedCipher(cmECB);
  TMemoryStream src, dest;
  EXPECT_EQ(cipher.StreamEncrypt(nullptr, &dest), -1);
  EXPECT_EQ(cipher.StreamEncrypt(&src, nullptr), -2);
  // With both streams null the answer is -1, so the source is checked first.
  EXPECT_EQ(cipher.StreamDecrypt(nullptr, nullptr), -1);
  EXPECT_EQ(cipher.StreamDecrypt(&src, nullptr), -2);

  // At the end of the stream nothing is encrypted and nothing is written.
  src.WriteBuffer("abc", 3);
  // The position is still 3 after the write, and the stream is not rewound, so no bytes remain to
  // encrypt.
  EXPECT_EQ(cipher.StreamEncrypt(&src, &dest), 0);
  EXPECT_EQ(dest.Size(), 0);

  const RawBytes good = cipher.StringEncrypt(Pattern(20));
  const struct {
    const char* name;
    RawBytes data;
    int32_t result;
  } cases[] = {
      {"empty", "", -4},
      {"21 bytes", good.substr(0, 21), -4},
      {"only the length field", WithLengthField(3, ""), 0},
      {"negative length", WithLengthField(-20, good.substr(4)), -5},
      {"length 0", WithLengthField(0, good.substr(4)), 0},
      {"length beyond the blocks", WithLengthField(40, good.substr(4)), 0},
      {"length below the last block", WithLengthField(3, good.substr(4)), 0},
  };
  // The cipher data starts at position 3, and each failure must put the source back there, not at
  // 0 or after the length field already read. A size that is not 4 plus whole blocks gives -4
  // here, where BufferDecrypt answers -1 for empty input and 0 for 21 bytes.
  for (const auto& c : cases) {
    TMemoryStream in, out;
    in.WriteBuffer("pre", 3);
    in.WriteBuffer(c.data.data(), static_cast<int64_t>(c.data.size()));
    in.SetPosition(3);
    EXPECT_EQ(cipher.StreamDecrypt(&in, &out), c.result) << c.name;
    EXPECT_EQ(in.Position(), 3) << c.name;
    EXPECT_EQ(out.Size(), 0) << c.name;
  }
}
