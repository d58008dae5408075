// TAESChipher: the cipher buffer layout through the buffer, string and stream forms.
#include <gtest/gtest.h>

#include <climits>

#include "crypto/aes_test_util.h"
#include "crypto/dsrAES.h"

using namespace vlmx;

using namespace aes_test;

// The filler byte 0x55 marks everything BufferEncrypt does not write. A cipher buffer is a 4-byte
// length field holding the plain size, then the plain text rounded up to whole 16-byte blocks: 17
// bytes need two blocks, so 4 + 32 = 36. An exact multiple gets no extra block, which is why 16
// gives 20.
TEST(TAESChipherBuffer, SizesAndLengthField) {
  TAESChipher cipher = KeyedCipher(cmECB);
  for (const auto& [plain, size] : {std::pair{1, 20}, {16, 20}, {17, 36}, {32, 36}, {33, 52}}) {
    const RawBytes src = Pattern(plain);
    RawBytes dest(64, '\x55');
    int32_t destCount = 64;
    // The result counts plain bytes consumed, while destCount goes in as the room available and
    // comes back as the cipher buffer size.
    ASSERT_EQ(cipher.BufferEncrypt(src.data(), plain, dest.data(), destCount), plain);
    EXPECT_EQ(destCount, size);
    EXPECT_EQ(LengthField(dest), plain);
    EXPECT_EQ(dest.substr(size), RawBytes(64 - size, '\x55')) << "wrote past the cipher buffer";
    // The last block is the plain rest followed by zero bytes.
    const size_t lastStart = static_cast<size_t>(size - 20);
    // For plain 17 the size is 36 and lastStart is 16, so the last block is one source byte and 15
    // zeros. For 16 lastStart is 0 and no zeros are added.
    RawBytes last = src.substr(lastStart) + RawBytes(16 - (plain - lastStart), '\0');
    // ECB encrypts each block independently, so the last block can be compared with a separate
    // encryption of the same 16 bytes. This would not hold for a later block in CBC.
    EXPECT_EQ(dest.substr(size - 16, 16), EncryptOneBlock(cipher, last));
  }
}

TEST(TAESChipherBuffer, SizeQueryAndEncryptResultCodes) {
  TAESChipher cipher = KeyedCipher(cmECB);
  // 100 bytes fill seven blocks, so the cipher buffer takes 4 + 7 * 16 = 116 bytes, the size of
  // dest.
  char src[100] = {};
  char dest[116];
  const struct {
    const void* src;
    int32_t srcCount;
    void* dest;
    int32_t destCount, result, destCountAfter;
  } cases[] = {
      {nullptr, 100, nullptr, 0, -3, 116},  // the size query
      {src, 0, dest, 116, -1, 116},         // nothing to encrypt: DestCount stays
      {nullptr, 0, nullptr, 0, -1, 0},
      {src, -5, dest, 116, -1, 116},
      {nullptr, 100, nullptr, 115, -3, 116},  // the room is checked before src and dest
      {nullptr, 100, dest, 116, -1, 116},
      {src, 100, nullptr, 116, -2, 116},
      {src, 100, dest, 116, 100, 116},
      {src, 100, dest, 500, 100, 116},  // DestCount becomes the size written
      // The largest plain size whose cipher buffer size still fits 32 bits, and the next one.
      {nullptr, INT32_MAX - 15, nullptr, 0, -3, INT32_MAX - 11},
      {nullptr, INT32_MAX - 14, nullptr, 0, -4, 0},
      {nullptr, INT32_MAX, nullptr, 0, -4, 0},
  };
  // The rows with counts near INT32_MAX pass null pointers and no room, so they must be answered
  // from the sizes alone. INT32_MAX - 15 is a multiple of 16, and adding 4 gives INT32_MAX - 11;
  // one byte more rounds up to 2^31, which an int32_t cannot hold.
  for (const auto& c : cases) {
    int32_t destCount = c.destCount;
    EXPECT_EQ(cipher.BufferEncrypt(c.src, c.srcCount, c.dest, destCount), c.result) << c.srcCount;
    EXPECT_EQ(destCount, c.destCountAfter) << c.srcCount;
  }
  // A mode outside the enum gives 0, unlike the negative codes for bad arguments. The count stays
  // at 116, which is both the room offered and the size needed.
  cipher.SetMode(static_cast<TAESChipherMode>(5));
  int32_t destCount = 116;
  EXPECT_EQ(cipher.BufferEncrypt(src, 100, dest, destCount), 0);
  EXPECT_EQ(destCount, 116);
}

// On success BufferDecrypt returns the cipher bytes consumed (36) and sets destCount to the plain
// size (20). Two blocks can only hold a plain size of 17 to 32, so the table tries 16 and 33 as
// the nearest wrong length fields. The row with 33 offers 40 bytes of room, so that the -3 for too
// little room cannot hide the length check.
TEST(TAESChipherBuffer, DecryptResultCodes) {
  TAESChipher cipher = KeyedCipher(cmECB);
  const RawBytes good = cipher.StringEncrypt(Pattern(20));  // 36 bytes, length field 20
  const RawBytes blocks = good.substr(4);
  const struct {
    const char* name;
    RawBytes src;
    bool noSrc, noDest;
    int32_t destCount, result, destCountAfter;
  } cases[] = {
      {"good", good, false, false, 20, 36, 20},
      {"room beyond the length", good, false, false, 40, 36, 20},
      {"no source", good, true, false, 20, -1, 20},
      {"empty", "", false, false, 20, -1, 20},
      {"21 bytes", good.substr(0, 21), false, false, 20, 0, 20},
      {"negative length", WithLengthField(-1, blocks), false, false, 20, -5, 20},
      {"room too small", good, false, false, 19, -3, 20},
      {"size query", good, false, true, 0, -3, 20},
      {"no destination", good, false, true, 20, -2, 20},
      // Length fields that disagree with the number of blocks: nothing is written.
      {"only the length field", WithLengthField(0, ""), false, false, 20, 0, 20},
      {"length 0", WithLengthField(0, blocks), false, false, 20, 0, 20},
      {"length below the last block", WithLengthField(16, blocks), false, false, 20, 0, 20},
      {"length beyond the blocks", WithLengthField(33, blocks), false, false, 40, 0, 40},
  };
  for (const auto& c : cases) {
    RawBytes dest(48, '\x55');
    int32_t destCount = c.destCount;
    const int32_t result =
        cipher.BufferDecrypt(c.noSrc ? nullptr : c.src.data(), static_cast<int32_t>(c.src.size()),
                             c.noDest ? nullptr : dest.data(), destCount);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(destCount, c.destCountAfter) << c.name;
    if (result > 0) {
      EXPECT_EQ(dest.substr(0, 20), Pattern(20)) << c.name;
      // The second block decrypts to 16 bytes, but only 4 of them are plain text; the 12 padding
      // bytes must not reach the caller's buffer.
      EXPECT_EQ(dest.substr(20), RawBytes(28, '\x55')) << c.name;
    } else {
      EXPECT_EQ(dest, RawBytes(48, '\x55')) << c.name;
    }
  }
}

TEST(TAESChipherBuffer, RoundTripsForEveryLengthModeAndKeySize) {
  for (TAESChipherMode mode : {cmECB, cmCBC})
    for (TAESChipherKeyBits bits : {ck128, ck192, ck256}) {
      TAESChipher cipher = KeyedCipher(mode, bits);
      cipher.InitVector = BlockFromHex("f0e0d0c0b0a090807060504030201000");
      // Lengths 1 to 50 cover one to four blocks, with each possible remainder in the last one.
      for (int n = 1; n <= 50; ++n) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " bits " << bits << " n " << n);
        const RawBytes plain = Pattern(n, n);
        RawBytes sealed(4 + 16 * ((n + 15) / 16), '\0');
        int32_t size = static_cast<int32_t>(sealed.size());
        ASSERT_EQ(cipher.BufferEncrypt(plain.data(), n, sealed.data(), size), n);
        // In CBC this equality also needs each call to start again from InitVector; a chain
        // carried over from the BufferEncrypt above would change the blocks.
        EXPECT_EQ(cipher.StringEncrypt(plain), sealed);
        // The buffer has exactly n bytes, so room for the unpadded text must be enough, even when
        // n is not a multiple of 16.
        RawBytes back(n, '\0');
        int32_t backCount = n;
        ASSERT_EQ(cipher.BufferDecrypt(sealed.data(), size, back.data(), backCount), size);
        EXPECT_EQ(backCount, n);
        EXPECT_EQ(back, plain);
        EXPECT_EQ(cipher.StringDecrypt(sealed), plain);
      }
      // Empty text becomes an empty string rather than a lone length field, and the empty string
      // decrypts back to empty.
      EXPECT_EQ(cipher.StringEncrypt(""), "");
      EXPECT_EQ(cipher.StringDecrypt(""), "");
    }
}

// CBC combines the first block with InitVector, left here as KeyedCipher returns it, and each
// later block with the cipher block before it. Two equal plain blocks therefore show the
// difference: ECB repeats its output, CBC does not.
TEST(TAESChipherBuffer, CbcFirstBlockEqualsEcb) {
  TAESChipher ecb = KeyedCipher(cmECB);
  TAESChipher cbc = KeyedCipher(cmCBC);
  const RawBytes block = Pattern(16);
  const RawBytes plain = block + block;
  const RawBytes a = ecb.StringEncrypt(plain);
  const RawBytes b = cbc.StringEncrypt(plain);
  // The first 20 bytes are the length field and the first cipher block.
  EXPECT_EQ(a.substr(0, 20), b.substr(0, 20));
  EXPECT_EQ(a.substr(4, 16), a.substr(20, 16));
  EXPECT_NE(b.substr(4, 16), b.substr(20, 16));
  // Encrypting again with the same object gives the same bytes, so no chaining state survives a
  // call.
  EXPECT_EQ(cbc.StringEncrypt(plain), b);
  // The other mode cannot read it back.
  EXPECT_NE(ecb.StringDecrypt(b), plain);
}

TEST(TAESChipherBuffer, StringDecryptRejectsWhatTheBufferFormRejects) {
  TAESChipher cipher = KeyedCipher(cmECB);
  const RawBytes blocks = cipher.StringEncrypt(Pattern(20)).substr(4);
  // The string form has no result code, so each rejection shows up as an empty string. That
  // includes a length field of INT32_MAX in front of just two blocks.
  for (const RawBytes& bad : {RawBytes(21, 'x'), WithLengthField(-1, blocks), WithLengthField(0, blocks),
                              WithLengthField(INT32_MAX, blocks), WithLengthField(5, "")}) {
    EXPECT_EQ(cipher.StringDecrypt(bad), "") << ToHex(bad.substr(0, 4));
  }
  cipher.SetMode(static_cast<TAESChipherMode>(3));
  EXPECT_EQ(cipher.StringEncrypt("abc"), "");
  // Length 20 fits these two blocks and would pass in ECB, so the unknown mode alone causes the
  // empty result.
  EXPECT_EQ(cipher.StringDecrypt(WithLengthField(20, blocks)), "");
}
