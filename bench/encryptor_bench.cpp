// The encryptor on the programs' settings tree: 61 kvString keys named after the catalogue's
// property paths in the section "vellumix3", encrypted and decrypted whole (EncryptAll, ECB,
// 256 bits) through TrsAesEncryptor, as a save does (DoEncrypt before the write, DoDecrypt after)
// and a load does (DoDecrypt).
//
// Anchors, measured on the same tree in the same run:
//   SectionStreamOnly   the section stream written and read back without any cipher (the tree
//                       work that DoEncrypt and DoDecrypt cannot avoid)
//   CipherBufferOnly    TAESChipher's buffer form encrypting and decrypting the same number of
//                       bytes (the cipher work)
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "apps/catalogue/Catalogue.h"
#include "crypto/rsAesEncryptor.h"
#include "platform/core/Streams.h"
#include "storage/core/rsStorage.h"

using namespace vlmx;

namespace {

// The catalogue's 61 paths with values of the kinds the settings hold.
void FillSettings(TrsStorage& s) {
  static const char16_t* const values[] = {u"As Is", u"85",     u"True",
                                           u"False", u"300",    u"C:\\Users\\Public\\Pictures\\Converted",
                                           u"Arial", u"clBlack"};
  int i = 0;
  for (const WideString& path : CataloguePropertyPaths())
    s.WriteString(u"\\vellumix3\\" + path, values[i++ % (sizeof(values) / sizeof(values[0]))]);
}

struct Settings {
  TrsStorage Storage{nullptr};
  TrsAesEncryptor Encryptor{nullptr};
  Settings() {
    FillSettings(Storage);
    Encryptor.SetEncryptAll(true);
    Encryptor.SetKeyBits(ck256);
    Encryptor.SetMode(cmECB);
    Encryptor.SetKey(u"benchmark key of thirty-two bytes");
    Encryptor.SetStorage(&Storage);
  }
  ~Settings() { Encryptor.SetStorage(nullptr); }
};

int64_t SectionStreamSize(TrsStorage& s) {
  TMemoryStream stream;
  s.SectionSaveToStream(u"", stream);
  return stream.Size();
}

using Clock = std::chrono::steady_clock;

// One save's work, each half timed on its own (manual time: the figure is the half named).
void EncryptorHalf(benchmark::State& state, bool encryptHalf) {
  Settings s;
  const int64_t bytes = SectionStreamSize(s.Storage);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.Encryptor.DoEncrypt();
    const auto t1 = Clock::now();
    s.Encryptor.DoDecrypt();
    const auto t2 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(encryptHalf ? t1 - t0 : t2 - t1).count());
  }
  if (s.Storage.TotalKeyCount() != 61) state.SkipWithError("the tree did not come back");
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["tree_bytes"] = static_cast<double>(bytes);
}

void BM_Encryptor61_DoEncrypt(benchmark::State& state) { EncryptorHalf(state, true); }
void BM_Encryptor61_DoDecrypt(benchmark::State& state) { EncryptorHalf(state, false); }

void BM_Encryptor61_SaveRoundTrip(benchmark::State& state) {
  Settings s;
  for (auto _ : state) {
    s.Encryptor.DoEncrypt();
    s.Encryptor.DoDecrypt();
  }
  if (s.Storage.TotalKeyCount() != 61) state.SkipWithError("the tree did not come back");
  state.SetBytesProcessed(state.iterations() * SectionStreamSize(s.Storage));
}

void BM_Anchor61_SectionStreamOnly(benchmark::State& state) {
  Settings s;
  for (auto _ : state) {
    TMemoryStream stream;
    s.Storage.SectionSaveToStream(u"", stream);
    stream.SetPosition(0);
    s.Storage.SectionLoadFromStream(u"", stream);
  }
  state.SetBytesProcessed(state.iterations() * SectionStreamSize(s.Storage));
}

void BM_Anchor61_CipherBufferOnly(benchmark::State& state) {
  Settings s;
  const int32_t n = static_cast<int32_t>(SectionStreamSize(s.Storage));
  std::string plain(static_cast<size_t>(n), 'x'), sealed, back;
  TAESChipher cipher;
  cipher.SetKeyBits(ck256);
  cipher.SetKey(u"benchmark key of thirty-two bytes");
  for (auto _ : state) {
    int32_t size = 0;
    cipher.BufferEncrypt(nullptr, n, nullptr, size);
    sealed.resize(static_cast<size_t>(size));
    cipher.BufferEncrypt(plain.data(), n, sealed.data(), size);
    int32_t plainSize = size;
    back.resize(static_cast<size_t>(plainSize));
    cipher.BufferDecrypt(sealed.data(), size, back.data(), plainSize);
    back.resize(static_cast<size_t>(plainSize));
    benchmark::DoNotOptimize(back.data());
  }
  if (back != plain) state.SkipWithError("the cipher did not round-trip");
  state.SetBytesProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_Encryptor61_DoEncrypt)->UseManualTime();
BENCHMARK(BM_Encryptor61_DoDecrypt)->UseManualTime();
BENCHMARK(BM_Encryptor61_SaveRoundTrip);
BENCHMARK(BM_Anchor61_SectionStreamOnly);
BENCHMARK(BM_Anchor61_CipherBufferOnly);

BENCHMARK_MAIN();
