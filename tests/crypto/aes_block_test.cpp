// TAESChipher: the block transformation, the key schedule, the key text and the round stepping.
#include <gtest/gtest.h>

#include "crypto/aes_test_util.h"
#include "crypto/dsrAES.h"

using namespace vlmx;

using namespace aes_test;

namespace {

// Checks TAESChipher against published AES vectors and against itself: whole blocks, single rounds
// in both directions, the turning of key text into key bytes, result codes and CBC chaining. The
// key schedule is the state to watch. SetKey leaves the round keys as they are; BlocksEncrypt and
// BlocksDecrypt bring them up to date on their own, whereas the round-stepping calls use whatever
// schedule stands, so tests call UpdateKey before them. The table of key sizes drives the vector
// and round tests, and later tests mostly compare ciphertexts, since equal output for the same
// block is how they recognise equal keys.
struct KeySizeCase {
  TAESChipherKeyBits bits;
  int keyBytes;
  int rounds;
  const char* cipher;       // the AES standard's example ciphertext for key bytes 00 01 02 ...
  const char* afterRound1;  // the state after the first round of that example
  const char* beforeLast;   // the state before its final round
};

// The round count is the key length in 4-byte words plus 6: 16 / 4 + 6 = 10, then 12 and 14. The
// last two rows agree in the first 8 bytes after round one because key bytes 16 to 23, the same in
// both keys, go straight into the second round key.
const KeySizeCase kKeySizes[] = {
    {ck128, 16, 10, "69c4e0d86a7b0430d8cdb78070b4c55a", "89d810e8855ace682d1843d8cb128fe4",
     "bd6e7c3df2b5779e0b61216e8b10b689"},
    {ck192, 24, 12, "dda97ca4864cdfe06eaf70a0ec0d7191", "4f63760643e0aa85aff8c9d041fa0de4",
     "afb73eeb1cd1b85162280f27fb20d585"},
    {ck256, 32, 14, "8ea2b7ca516745bfeafc49904b496089", "4f63760643e0aa85efa7213201a4e705",
     "627bceb9999d5aaac945ecf423f56da5"},
};

const char kExamplePlain[] = "00112233445566778899aabbccddeeff";

RawBytes CountingBytes(int n) {
  RawBytes out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(i);
  return out;
}

TAESChipher ExampleCipher(const KeySizeCase& c) {
  TAESChipher cipher;
  cipher.SetKeyBits(c.bits);
  // All these characters are below U+0100, so each gives exactly one key byte.
  cipher.SetKey(KeyOfChars(CountingBytes(c.keyBytes)));
  return cipher;
}

}  // namespace

TEST(TAESChipher, CreateDefaults) {
  TAESChipher cipher;
  EXPECT_EQ(cipher.Mode(), cmECB);
  EXPECT_EQ(cipher.KeyBits(), ck128);
  EXPECT_TRUE(cipher.Key().empty());
  EXPECT_EQ(cipher.InitVector, TBlockWord8{});
  EXPECT_EQ(cipher.GetKeyBitCount(), 128);
  cipher.SetKeyBits(ck192);
  EXPECT_EQ(cipher.GetKeyBitCount(), 192);
  cipher.SetKeyBits(ck256);
  EXPECT_EQ(cipher.GetKeyBitCount(), 256);
}

TEST(TAESChipher, StandardExampleVectorsForEveryKeyLength) {
  for (const auto& c : kKeySizes) {
    SCOPED_TRACE(c.keyBytes);
    TAESChipher cipher = ExampleCipher(c);
    const RawBytes plain = FromHex(kExamplePlain);
    std::string out(16, '\0');
    ASSERT_EQ(cipher.BlocksEncrypt(plain.data(), 16, out.data()), 16);
    EXPECT_EQ(ToHex(out), c.cipher);
    // The same object now decrypts its own output, so one key setting has to serve both
    // directions.
    std::string back(16, '\0');
    ASSERT_EQ(cipher.BlocksDecrypt(out.data(), 16, back.data()), 16);
    EXPECT_EQ(ToHex(back), kExamplePlain);
  }
}

TEST(TAESChipher, EmptyKeyIsAllZeroKey) {
  // Known answers for the all-zero key and block.
  const struct {
    TAESChipherKeyBits bits;
    const char* cipher;
  } cases[] = {{ck128, "66e94bd4ef8a2c3b884cfa59ca342b2e"}, {ck256, "dc95c078a2408989ad48a21492842087"}};
  for (const auto& c : cases) {
    TAESChipher cipher;
    cipher.SetKeyBits(c.bits);
    EXPECT_EQ(ToHex(EncryptOneBlock(cipher, RawBytes(16, '\0'))), c.cipher);
  }
}

TEST(TAESChipher, EncryptRoundsStepThroughTheCipher) {
  for (const auto& c : kKeySizes) {
    SCOPED_TRACE(c.keyBytes);
    TAESChipher cipher = ExampleCipher(c);
    cipher.UpdateKey();
    const TBlockWord8 plain = BlockFromHex(kExamplePlain);
    // BlockEncryptRounds changes the block in place, so each call starts from a fresh copy of the
    // plain block.
    auto rounds = [&](int n) {
      TBlockWord8 b = plain;
      cipher.BlockEncryptRounds(b, n);
      return ToHex(b);
    };
    EXPECT_EQ(rounds(1), c.afterRound1);
    EXPECT_EQ(rounds(c.rounds - 1), c.beforeLast);
    EXPECT_EQ(rounds(c.rounds), c.cipher);
    // Past Nr the final round is left out; zero or fewer rounds only add the first round key.
    EXPECT_EQ(rounds(c.rounds + 1), c.beforeLast);
    // For example 11 xor 01 is 10, and ff xor 0f is f0. The value is the same for every key length
    // because the keys share their first 16 bytes.
    EXPECT_EQ(rounds(0), "00102030405060708090a0b0c0d0e0f0");  // plain xor the first key bytes
    EXPECT_EQ(rounds(-3), rounds(0));
  }
}

TEST(TAESChipher, DecryptRoundsMeetEncryptRounds) {
  // The inverse state after R rounds (without the round key) is the forward state after Nr - R.
  for (const auto& c : kKeySizes) {
    SCOPED_TRACE(c.keyBytes);
    TAESChipher cipher = ExampleCipher(c);
    cipher.UpdateKey();
    const TBlockWord8 plain = BlockFromHex(kExamplePlain);
    const TBlockWord8 encrypted = BlockFromHex(c.cipher);
    auto forward = [&](int n) {
      TBlockWord8 b = plain;
      cipher.BlockEncryptRounds(b, n);
      return ToHex(b);
    };
    auto backward = [&](int n) {
      TBlockWord8 b = encrypted;
      cipher.BlockDecryptRounds(b, n);
      return ToHex(b);
    };
    // With 10 rounds, one round back equals nine forward, two back equal eight forward, and so on
    // down to nine back and one forward.
    for (int r = 1; r < c.rounds; ++r) EXPECT_EQ(backward(r), forward(c.rounds - r)) << r;
    EXPECT_EQ(backward(c.rounds), kExamplePlain);
    // Zero rounds back gives the same state as one round back, not the ciphertext itself.
    EXPECT_EQ(backward(0), forward(c.rounds - 1));
    // Past Nr the last step is left out, so the result is still the plain block xor the first
    // round key.
    EXPECT_EQ(backward(c.rounds + 1), forward(0));
  }
}

TEST(TAESChipher, RoundsUseTheRoundKeysAsTheyStand) {
  TAESChipher cipher = ExampleCipher(kKeySizes[0]);
  // The schedule must be built before the second SetKey. If stepping rebuilt it, the result below
  // would belong to the other key.
  cipher.UpdateKey();
  cipher.SetKey(u"another key");  // not yet built: the rounds still use the example's schedule
  TBlockWord8 b = BlockFromHex(kExamplePlain);
  cipher.BlockEncryptRounds(b, 10);
  EXPECT_EQ(ToHex(b), kKeySizes[0].cipher);
}

TEST(TAESChipher, KeyTextTakesKeyLengthBytes) {
  const WideString longKey = kLongTestKey;
  // Two key texts count as the same when they encrypt one block alike. The pair of 32 and 31
  // characters differs only in the last byte that counts, which shows the cut does not come too
  // early. In the UTF-16 case, A and U+0100 become the bytes 41 00 00 01, low byte first, which
  // the other text spells out one character per byte.
  const struct {
    TAESChipherKeyBits bits;
    WideString a, b;
    bool same;
  } cases[] = {
      {ck128, u"abc", WideString(u"abc") + WideString(13, u'\0'), true},  // padded with zero bytes
      {ck128, u"abcdefghijklmnopQRS", u"abcdefghijklmnop", true},         // cut after 16 bytes
      {ck192, u"abcdefghijklmnopqrstuvwxYZ", u"abcdefghijklmnopqrstuvwx", true},
      {ck256, longKey, longKey.substr(0, 32), true},
      {ck256, longKey, longKey.substr(0, 31), false},
      {ck128, u"abc", u"abd", false},
      // A character above U+00FF turns the whole key into UTF-16 little-endian bytes.
      {ck128, u"A\u0100", KeyOfChars(RawBytes("A\0\0\x01", 4)), true},
      {ck128, u"\u20ACbcdefghXYZ", u"\u20ACbcdefgh", true},  // 8 characters are 16 bytes
      {ck128, u"\u20ACbcdefgh", u"\u20ACbcdefgi", false},
      {ck256, u"\u0101bcdefghijklmnopXY", u"\u0101bcdefghijklmnop", true},  // 16 characters
      {ck256, u"\u0101bcdefghijklmnop", u"\u0101bcdefghijklmno", false},
  };
  const RawBytes plain = Pattern(16);
  for (const auto& c : cases) {
    TAESChipher one, two;
    one.SetKeyBits(c.bits);
    two.SetKeyBits(c.bits);
    one.SetKey(c.a);
    two.SetKey(c.b);
    // The key is shown as hex of its UTF-16 units, two bytes per character, since some keys
    // contain zero characters that plain text would not show.
    EXPECT_EQ(EncryptOneBlock(one, plain) == EncryptOneBlock(two, plain), c.same)
        << ToHex(std::string_view(reinterpret_cast<const char*>(c.a.data()), c.a.size() * 2));
  }
}

TEST(TAESChipher, KeyOrKeyBitsChangeRebuildsTheSchedule) {
  TAESChipher cipher;
  const RawBytes plain = Pattern(16);
  cipher.SetKey(u"first");
  const std::string first = EncryptOneBlock(cipher, plain);
  cipher.SetKey(u"second");
  const std::string second = EncryptOneBlock(cipher, plain);
  EXPECT_NE(first, second);
  // Going back to the first key must give the first ciphertext again, so nothing of the second key
  // may linger in the schedule.
  cipher.SetKey(u"first");
  EXPECT_EQ(EncryptOneBlock(cipher, plain), first);
  // The key text stays the same, but it is now padded to 32 bytes and used for 14 rounds, so the
  // ciphertext must change.
  cipher.SetKeyBits(ck256);
  const std::string longer = EncryptOneBlock(cipher, plain);
  EXPECT_NE(longer, first);
  cipher.SetKeyBits(ck128);
  EXPECT_EQ(EncryptOneBlock(cipher, plain), first);
  // The Mode does not touch the schedule.
  cipher.SetMode(cmCBC);
  cipher.SetMode(cmECB);
  EXPECT_EQ(EncryptOneBlock(cipher, plain), first);
}

TEST(TAESChipher, BlocksResultCodes) {
  TAESChipher cipher;
  char src[48] = {}, dest[48] = {};
  // A call returns the bytes processed or a negative code: -2 for no destination, -1 for no source
  // when there are bytes to read, -4 for a count that is negative or not a multiple of 16. A null
  // source with a count of 0 is accepted.
  const struct {
    const void* src;
    int count;
    void* dest;
    int result;
  } cases[] = {
      {src, 32, dest, 32},     {src, 0, dest, 0},      {src, 20, dest, -4}, {src, -16, dest, -4},
      {src, 16, nullptr, -2},  {src, 20, nullptr, -2},  // no destination is checked first
      {nullptr, 16, dest, -1}, {nullptr, 0, dest, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cipher.BlocksEncrypt(c.src, c.count, c.dest), c.result) << c.count;
    EXPECT_EQ(cipher.BlocksDecrypt(c.src, c.count, c.dest), c.result) << c.count;
  }
  // A mode value other than the two tested elsewhere processes nothing and returns 0, not a
  // negative code.
  cipher.SetMode(static_cast<TAESChipherMode>(2));
  EXPECT_EQ(cipher.BlocksEncrypt(src, 16, dest), 0);
  EXPECT_EQ(cipher.BlocksDecrypt(src, 16, dest), 0);
}

TEST(TAESChipher, BlocksInPlaceInBothModes) {
  for (TAESChipherMode mode : {cmECB, cmCBC}) {
    TAESChipher cipher;
    cipher.SetMode(mode);
    cipher.SetKey(u"in place");
    cipher.InitVector = BlockFromHex("000102030405060708090a0b0c0d0e0f");
    const RawBytes plain = Pattern(64);
    // The reference is made with separate buffers first, so the in-place run is compared with an
    // independent result.
    RawBytes expected(64, '\0');
    ASSERT_EQ(cipher.BlocksEncrypt(plain.data(), 64, expected.data()), 64);
    RawBytes buffer = plain;
    ASSERT_EQ(cipher.BlocksEncrypt(buffer.data(), 64, buffer.data()), 64);
    EXPECT_EQ(buffer, expected);
    // In CBC each plain block needs the ciphertext block before it, which in-place decryption
    // overwrites, so the cipher has to keep a copy.
    ASSERT_EQ(cipher.BlocksDecrypt(buffer.data(), 64, buffer.data()), 64);
    EXPECT_EQ(buffer, plain);
  }
}

TEST(TAESChipher, CbcChainsFromInitVectorAndLeavesIt) {
  TAESChipher cipher;
  cipher.SetKey(u"chain");
  const RawBytes block = Pattern(16);
  const RawBytes plain = block + block + block;  // repeating plain blocks
  RawBytes ecb(48, '\0'), cbc(48, '\0'), again(48, '\0');
  ASSERT_EQ(cipher.BlocksEncrypt(plain.data(), 48, ecb.data()), 48);
  // In ECB equal plain blocks give equal cipher blocks; this is the baseline for the CBC checks
  // below.
  EXPECT_EQ(ecb.substr(0, 16), ecb.substr(16, 16));
  cipher.SetMode(cmCBC);
  ASSERT_EQ(cipher.BlocksEncrypt(plain.data(), 48, cbc.data()), 48);
  ASSERT_EQ(cipher.BlocksEncrypt(plain.data(), 48, again.data()), 48);
  // Xor with zeros changes nothing, so the first CBC block equals the ECB one and chaining shows
  // only from the second block on.
  EXPECT_EQ(cbc.substr(0, 16), ecb.substr(0, 16));  // all-zero InitVector
  EXPECT_NE(cbc.substr(16, 16), cbc.substr(0, 16));
  EXPECT_NE(cbc.substr(32, 16), cbc.substr(16, 16));
  EXPECT_EQ(again, cbc);  // each call starts from InitVector
  EXPECT_EQ(cipher.InitVector, TBlockWord8{});
  // Changing one element of the vector is enough to alter the first block, which was the same as
  // in ECB until now.
  cipher.InitVector[0] = 1;
  ASSERT_EQ(cipher.BlocksEncrypt(plain.data(), 48, again.data()), 48);
  EXPECT_NE(again.substr(0, 16), cbc.substr(0, 16));
}

TEST(TAESChipher, CbcVectorsInTheCipherBufferLayout) {
  // Published CBC examples; the key bytes are given as UTF-16 characters (two bytes each).
  auto wideKey = [](std::string_view hex) {
    const RawBytes bytes = FromHex(hex);
    WideString key;
    // Each byte pair becomes one character, low byte first: 2b 7e gives U+7E2B. This relies on at
    // least one character lying above U+00FF; otherwise the cipher would take one byte per
    // character and the key would be wrong.
    for (size_t i = 0; i < bytes.size(); i += 2)
      key +=
          static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    return key;
  };
  const RawBytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const struct {
    TAESChipherKeyBits bits;
    const char* key;
    const char* cipher;
  } cases[] = {
      {ck128, "2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {ck256, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& c : cases) {
    TAESChipher cipher;
    cipher.SetKeyBits(c.bits);
    cipher.SetKey(wideKey(c.key));
    cipher.SetMode(cmCBC);
    cipher.InitVector = BlockFromHex("000102030405060708090a0b0c0d0e0f");
    const RawBytes sealed = cipher.StringEncrypt(plain);
    // The sealed text starts with four bytes before the ciphertext: 40 00 00 00 is 64 with the low
    // byte first, the byte count of the plain text here.
    EXPECT_EQ(ToHex(sealed), std::string("40000000") + c.cipher);
    EXPECT_EQ(cipher.StringDecrypt(sealed), plain);
  }
}

TEST(TAESChipher, DecryptionFollowsEveryKeyChange) {
  // The decryption round keys are derived after each rebuild; an object that switches keys and
  // key lengths between calls must always decrypt with the current ones.
  TAESChipher cipher;
  const RawBytes plain = Pattern(32);
  // The steps change the key alone, then the length alone, then both, and finally return to the
  // first setting.
  const struct {
    TAESChipherKeyBits bits;
    const char16_t* key;
  } steps[] = {{ck128, u"one"}, {ck128, u"two"}, {ck256, u"two"}, {ck192, u"three"}, {ck128, u"one"}};
  for (const auto& step : steps) {
    cipher.SetKeyBits(step.bits);
    cipher.SetKey(step.key);
    // This object has never held another key, so its ciphertext is a reference free of leftovers.
    TAESChipher fresh;  // the same settings on a new object
    fresh.SetKeyBits(step.bits);
    fresh.SetKey(step.key);
    RawBytes sealed(32, '\0'), back(32, '\0');
    ASSERT_EQ(fresh.BlocksEncrypt(plain.data(), 32, sealed.data()), 32);
    // Decryption comes first after the key change, so it must bring the schedule up to date itself
    // and cannot lean on an earlier encryption.
    ASSERT_EQ(cipher.BlocksDecrypt(sealed.data(), 32, back.data()), 32);
    EXPECT_EQ(back, plain) << step.bits;
    // Encrypting after the decryption shows that deriving the decryption keys left the encryption
    // keys usable.
    ASSERT_EQ(cipher.BlocksEncrypt(back.data(), 32, back.data()), 32);
    EXPECT_EQ(back, sealed) << step.bits;
  }
}
