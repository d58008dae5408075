// TAESChipher: the AES-NI implementation against the lookup tables, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "crypto/aes_test_util.h"
#include "crypto/dsrAES.h"
#include "crypto/dsrAESNi.h"

using namespace vlmx;

using namespace aes_test;

namespace {

// Runs two implementations of the same AES functions on equal input and demands equal output. Impl
// lists one side's functions, and Apply runs one operation and hands back the data with the chain
// block, so the direct comparisons do not depend on how a cipher object picks its path. Tests on
// whole TAESChipher objects choose the path through TablePathScope, which changes a shared setting
// and puts it back at scope end. Comparisons need a processor with AES-NI and are skipped without
// it.
const char kNoAesNi[] = "the processor has no AES-NI: only the table path was run";

struct Vector {
  TAESChipherKeyBits bits;
  int keyBytes;
  const char* cipher;  // the AES standard's examples: key bytes 00 01 02 ..., plain 00 11 22 ...
};

const Vector kVectors[] = {
    {ck128, 16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {ck192, 24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {ck256, 32, "8ea2b7ca516745bfeafc49904b496089"},
};

const char kVectorPlain[] = "00112233445566778899aabbccddeeff";

// Both paths where the processor has AES-NI, else the tables alone.
std::vector<bool> Paths() {
  if (rsAesNiSupported()) return {true, false};
  return {true};
}

// Keeps the low 8 bits of each draw. The tests seed the generator with fixed numbers, so a failing
// trial comes back on the next run.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Each core's schedule and transformations are called directly, so each side is known to have
// run (the AES-NI one only where the test has checked it exists).
const dsraes::TCore& kTable = dsraes::TableCore();
const dsraes::TCore& AesNi() { return *dsraes::AesNiCore(); }

struct Output {
  std::vector<uint8_t> data;
  std::array<uint8_t, 16> chain;
  bool operator==(const Output&) const = default;
};

enum Op { kEncryptECB, kDecryptECB, kEncryptCBC, kDecryptCBC };

// The operation over blocks * 16 bytes; inPlace works on the source buffer itself.
Output Apply(const dsraes::TCore& impl, const uint32_t* rk, int nr, Op op, const std::vector<uint8_t>& src,
             const std::array<uint8_t, 16>& iv, bool inPlace) {
  Output out{inPlace ? src : std::vector<uint8_t>(src.size(), 0xA5), iv};
  const uint8_t* from = inPlace ? out.data.data() : src.data();
  const size_t blocks = src.size() / 16;
  switch (op) {
    case kEncryptECB:
      impl.EncryptECB(rk, nr, from, out.data.data(), blocks);
      break;
    case kDecryptECB:
      impl.DecryptECB(rk, nr, from, out.data.data(), blocks);
      break;
    case kEncryptCBC:
      impl.EncryptCBC(rk, nr, from, out.data.data(), blocks, out.chain.data());
      break;
    case kDecryptCBC:
      impl.DecryptCBC(rk, nr, from, out.data.data(), blocks, out.chain.data());
      break;
  }
  return out;
}

}  // namespace

TEST(TAESChipherPaths, StandardVectorsOnEachPath) {
  for (bool table : Paths()) {
    // Has to stay alive across SetKey and the block calls, so that both run under the chosen
    // setting.
    const TablePathScope scope(table);
    for (const auto& v : kVectors) {
      SCOPED_TRACE(testing::Message() << (table ? "table " : "AES-NI ") << v.keyBytes);
      RawBytes key;
      // Key bytes reach 1f hex at most, within the range where a character keeps its own code in
      // the 8-bit code page.
      for (int i = 0; i < v.keyBytes; ++i) key += static_cast<char>(i);
      TAESChipher cipher;
      cipher.SetKeyBits(v.bits);
      cipher.SetKey(KeyOfChars(key));
      const RawBytes plain = FromHex(kVectorPlain);
      std::string out(16, '\0'), back(16, '\0');
      ASSERT_EQ(cipher.BlocksEncrypt(plain.data(), 16, out.data()), 16);
      EXPECT_EQ(ToHex(out), v.cipher);
      ASSERT_EQ(cipher.BlocksDecrypt(out.data(), 16, back.data()), 16);
      EXPECT_EQ(ToHex(back), kVectorPlain);
      // The round keys: stepping through the rounds (always by the tables) meets the result.
      TBlockWord8 block = BlockFromHex(kVectorPlain);
      // Gives 10, 12 or 14 rounds, the full count for each key length, which relies on ck128,
      // ck192 and ck256 being 0, 1 and 2.
      cipher.BlockEncryptRounds(block, 10 + 2 * v.bits);
      EXPECT_EQ(ToHex(block), v.cipher);
      cipher.BlockDecryptRounds(block, 10 + 2 * v.bits);
      EXPECT_EQ(ToHex(block), kVectorPlain);
    }
  }
  // Comes after the loop so that the table path has been checked before the test is reported as
  // skipped.
  if (!rsAesNiSupported()) GTEST_SKIP() << kNoAesNi;
}

TEST(TAESChipherPaths, KeySchedulesAreTheSame) {
  if (!rsAesNiSupported()) GTEST_SKIP() << kNoAesNi;
  std::mt19937 rng(1197);
  for (int keyBytes : {16, 24, 32})
    for (int trial = 0; trial < 200; ++trial) {
      // The standard's key first, then random ones.
      std::vector<uint8_t> key = RandomBytes(rng, 32);
      if (trial == 0) {
        for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
      }
      std::array<uint32_t, 60> ekTable{}, ekNi{}, dkTable{}, dkNi{};
      const int nr = kTable.ExpandKey(key.data(), keyBytes, ekTable.data());
      ASSERT_EQ(AesNi().ExpandKey(key.data(), keyBytes, ekNi.data()), nr);
      ASSERT_EQ(ekNi, ekTable) << keyBytes << " " << trial;
      kTable.InvertKey(ekTable.data(), nr, dkTable.data());
      AesNi().InvertKey(ekTable.data(), nr, dkNi.data());
      ASSERT_EQ(dkNi, dkTable) << keyBytes << " " << trial;
    }
}

TEST(TAESChipherPaths, RandomBuffersGiveTheSameBytes) {
  if (!rsAesNiSupported()) GTEST_SKIP() << kNoAesNi;
  std::mt19937 rng(4242);
  // Block counts around the eight blocks kept in flight, and a long run.
  const size_t counts[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 1000};
  for (int keyBytes : {16, 24, 32})
    for (size_t blocks : counts)
      for (Op op : {kEncryptECB, kDecryptECB, kEncryptCBC, kDecryptCBC})
        for (bool inPlace : {false, true}) {
          SCOPED_TRACE(testing::Message() << keyBytes << " bytes of key, " << blocks << " blocks, op " << op
                                          << (inPlace ? ", in place" : ""));
          const std::vector<uint8_t> key = RandomBytes(rng, 32);
          std::array<uint32_t, 60> ek{}, dk{};
          const int nr = kTable.ExpandKey(key.data(), keyBytes, ek.data());
          kTable.InvertKey(ek.data(), nr, dk.data());
          const uint32_t* rk = (op == kDecryptECB || op == kDecryptCBC) ? dk.data() : ek.data();
          const std::vector<uint8_t> src = RandomBytes(rng, 16 * blocks);
          std::array<uint8_t, 16> iv;
          for (auto& b : iv) b = static_cast<uint8_t>(rng());
          const Output table = Apply(kTable, rk, nr, op, src, iv, inPlace);
          const Output ni = Apply(AesNi(), rk, nr, op, src, iv, inPlace);
          ASSERT_EQ(ni, table);
          if (blocks > 0) {
            EXPECT_NE(table.data, src);
          }
        }
}

TEST(TAESChipherPaths, CipherBuffersAgreeAcrossPaths) {
  // The whole cipher through the setting: buffers of odd lengths in both modes, sealed by one
  // path and opened by the other, from one object whose round keys were built by either.
  if (!rsAesNiSupported()) GTEST_SKIP() << kNoAesNi;
  std::mt19937 rng(77);
  // 128 bytes are exactly the eight blocks kept in flight, so 127, 128 and 129 step across that
  // edge.
  for (TAESChipherKeyBits bits : {ck128, ck192, ck256})
    for (TAESChipherMode mode : {cmECB, cmCBC})
      for (size_t n : {1, 15, 16, 17, 127, 128, 129, 4099}) {
        SCOPED_TRACE(testing::Message() << bits << " " << mode << " " << n);
        TAESChipher viaTable = KeyedCipher(mode, bits), viaNi = KeyedCipher(mode, bits);
        for (auto& b : viaTable.InitVector) b = static_cast<uint8_t>(rng());
        viaNi.InitVector = viaTable.InitVector;
        std::vector<uint8_t> bytes = RandomBytes(rng, n);
        const RawBytes plain(bytes.begin(), bytes.end());
        RawBytes sealedByTable, sealedByNi;
        {
          const TablePathScope scope(true);
          sealedByTable = viaTable.StringEncrypt(plain);
        }
        {
          const TablePathScope scope(false);
          sealedByNi = viaNi.StringEncrypt(plain);
          ASSERT_EQ(sealedByNi, sealedByTable);
          EXPECT_EQ(viaTable.StringDecrypt(sealedByTable), plain);  // table schedule, AES-NI blocks
        }
        const TablePathScope scope(true);
        EXPECT_EQ(viaNi.StringDecrypt(sealedByNi), plain);  // AES-NI schedule, table blocks
      }
}

TEST(TAESChipherPaths, ForceTablePathReturnsThePreviousSetting) {
  // Each call answers with what the one before it set. The first expects false, so a setting left
  // forced by an earlier test would show here, and the last call leaves it false for tests that
  // follow.
  const bool initial = rsAesForceTablePath(true);
  EXPECT_FALSE(initial);
  EXPECT_TRUE(rsAesForceTablePath(true));
  EXPECT_TRUE(rsAesForceTablePath(false));
  EXPECT_FALSE(rsAesForceTablePath(false));
}
