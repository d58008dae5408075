// TAESChipher beside OpenSSL's EVP doing the same work: ECB and CBC, encryption and decryption,
// AES-128 and AES-256 over 64 KB and 1 MB, and the key schedule.
//
// Ours runs twice: "AES/ours" on the default path (AES-NI where the processor has it, the label
// says which) and "AES/ours-table" with the lookup tables forced (rsAesForceTablePath).
//
// OpenSSL picks its implementation once, when the library starts, from the CPU and the
// environment variable OPENSSL_ia32cap; bench/run_aes_bench.sh runs this program once per path:
//   table-driven            OPENSSL_ia32cap="~0x200020200000000"  (AES-NI and SSSE3 masked)
//   SSSE3 vector-permute    OPENSSL_ia32cap="~0x200000200000000"  (AES-NI masked)
//   AES-NI                  variable unset
// The path in use is printed in the context header and as the label of every OpenSSL figure.
#define OPENSSL_SUPPRESS_DEPRECATED  // AES_set_encrypt_key: the bare key schedule
#include <benchmark/benchmark.h>
#include <openssl/aes.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/dsrAES.h"
#include "crypto/dsrAESNi.h"

using namespace vlmx;

namespace {

constexpr uint64_t kAesNiBit = uint64_t{1} << 57;  // CPUID.1:ECX bit 25 in OpenSSL's vector
constexpr uint64_t kSsse3Bit = uint64_t{1} << 41;  // CPUID.1:ECX bit 9

std::string OpenSslPath() {
  uint64_t masked = 0;
  if (const char* cap = std::getenv("OPENSSL_ia32cap"); cap != nullptr && cap[0] == '~')
    masked = std::strtoull(cap + 1, nullptr, 0);
  if (__builtin_cpu_supports("aes") && !(masked & kAesNiBit)) return "AES-NI";
  if (__builtin_cpu_supports("ssse3") && !(masked & kSsse3Bit)) return "SSSE3 vector-permute";
  return "table-driven";
}

const std::string& Path() {
  static const std::string path = OpenSslPath();
  return path;
}

enum Mode { kECB, kCBC };

std::vector<uint8_t> Data(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (auto& b : v) b = static_cast<uint8_t>(x = x * 1103515245 + 12345);
  return v;
}

const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The same key bytes as a key text: characters U+0000..U+007F stand for themselves.
WideString KeyText(int bits) {
  WideString key;
  for (int i = 0; i < bits / 8; ++i) key += static_cast<char16_t>(kKey[i] & 0x7F);
  return key;
}

const char* OurPath(bool table) { return table || !rsAesNiSupported() ? "table" : "AES-NI"; }

void Ours(benchmark::State& state, int bits, Mode mode, bool encrypt, size_t size, bool table) {
  const bool previous = rsAesForceTablePath(table);
  TAESChipher cipher;
  cipher.SetKeyBits(bits == 128 ? ck128 : ck256);
  cipher.SetKey(KeyText(bits));
  cipher.SetMode(mode == kCBC ? cmCBC : cmECB);
  std::memcpy(cipher.InitVector.data(), kIv, 16);
  std::vector<uint8_t> in = Data(size), out(size);
  const auto count = static_cast<int32_t>(size);
  for (auto _ : state) {
    const int32_t r = encrypt ? cipher.BlocksEncrypt(in.data(), count, out.data())
                              : cipher.BlocksDecrypt(in.data(), count, out.data());
    if (r != count) state.SkipWithError("cipher failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetLabel(OurPath(table));
  rsAesForceTablePath(previous);
}

const EVP_CIPHER* EvpCipher(int bits, Mode mode) {
  if (bits == 128) return mode == kCBC ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
  return mode == kCBC ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
}

void OpenSsl(benchmark::State& state, int bits, Mode mode, bool encrypt, size_t size) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EvpCipher(bits, mode), nullptr, kKey, kIv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<uint8_t> in = Data(size), out(size);
  for (auto _ : state) {
    if (mode == kCBC) EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, kIv, -1);  // a new chain
    int outl = 0;
    if (!EVP_CipherUpdate(ctx, out.data(), &outl, in.data(), static_cast<int>(size)) ||
        outl != static_cast<int>(size))
      state.SkipWithError("EVP failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  state.SetLabel(Path());
  EVP_CIPHER_CTX_free(ctx);
}

// Key schedules. UpdateKey builds the encryption round keys; the decryption round keys follow
// at the first decryption, like OpenSSL's AES_set_encrypt_key / AES_set_decrypt_key pair.
void OursKey(benchmark::State& state, int bits, bool table) {
  const bool previous = rsAesForceTablePath(table);
  TAESChipher cipher;
  cipher.SetKeyBits(bits == 128 ? ck128 : ck256);
  cipher.SetKey(KeyText(bits));
  for (auto _ : state) {
    cipher.UpdateKey(true);
    benchmark::ClobberMemory();
  }
  state.SetLabel(OurPath(table));
  rsAesForceTablePath(previous);
}

// The decryption side: the expansion and the inversion, through the cipher's own cores.
void OursDecryptKey(benchmark::State& state, int bits, bool table) {
  const dsraes::TCore* core = table ? &dsraes::TableCore() : dsraes::AesNiCore();
  if (core == nullptr) return state.SkipWithError("no AES-NI");
  alignas(64) uint32_t ek[60], dk[60];
  for (auto _ : state) {
    benchmark::DoNotOptimize(kKey);
    core->InvertKey(ek, core->ExpandKey(kKey, bits / 8, ek), dk);
    benchmark::DoNotOptimize(dk);
    benchmark::ClobberMemory();
  }
  state.SetLabel(OurPath(table));
}

void OpenSslEncryptKey(benchmark::State& state, int bits) {
  AES_KEY key;
  for (auto _ : state) {
    AES_set_encrypt_key(kKey, bits, &key);
    benchmark::DoNotOptimize(&key);
    benchmark::ClobberMemory();
  }
  state.SetLabel("table-driven (fixed)");
}

void OpenSslDecryptKey(benchmark::State& state, int bits) {
  AES_KEY key;
  for (auto _ : state) {
    AES_set_decrypt_key(kKey, bits, &key);
    benchmark::DoNotOptimize(&key);
    benchmark::ClobberMemory();
  }
  state.SetLabel("table-driven (fixed)");
}

// EVP's key setup on the path in use, as a program keying a context would pay it.
void OpenSslEvpKey(benchmark::State& state, int bits, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const EVP_CIPHER* cipher = EvpCipher(bits, kECB);
  EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0);
  for (auto _ : state) {
    EVP_CipherInit_ex(ctx, nullptr, nullptr, kKey, nullptr, encrypt ? 1 : 0);
    benchmark::ClobberMemory();
  }
  state.SetLabel(Path());
  EVP_CIPHER_CTX_free(ctx);
}

void Register() {
  for (int bits : {256, 128})
    for (Mode mode : {kECB, kCBC})
      for (bool encrypt : {true, false})
        for (size_t size : {size_t{64} << 10, size_t{1} << 20}) {
          const std::string name = std::string(mode == kCBC ? "CBC" : "ECB") + "/" +
                                   (encrypt ? "encrypt" : "decrypt") + "/" + std::to_string(bits) + "/" +
                                   (size < (size_t{1} << 20) ? "64K" : "1M");
          benchmark::RegisterBenchmark(("AES/ours/" + name).c_str(), Ours, bits, mode, encrypt, size, false);
          benchmark::RegisterBenchmark(("AES/ours-table/" + name).c_str(), Ours, bits, mode, encrypt, size,
                                       true);
          benchmark::RegisterBenchmark(("AES/openssl/" + name).c_str(), OpenSsl, bits, mode, encrypt, size);
        }
  for (int bits : {256, 128}) {
    const std::string b = std::to_string(bits);
    benchmark::RegisterBenchmark(("KeySetup/encrypt/ours/UpdateKey/" + b).c_str(), OursKey, bits, false);
    benchmark::RegisterBenchmark(("KeySetup/encrypt/ours-table/UpdateKey/" + b).c_str(), OursKey, bits, true);
    benchmark::RegisterBenchmark(("KeySetup/encrypt/openssl/AES_set_encrypt_key/" + b).c_str(),
                                 OpenSslEncryptKey, bits);
    benchmark::RegisterBenchmark(("KeySetup/encrypt/openssl/EVP_EncryptInit_ex/" + b).c_str(), OpenSslEvpKey,
                                 bits, true);
    benchmark::RegisterBenchmark(("KeySetup/decrypt/ours/ExpandKey+InvertKey/" + b).c_str(), OursDecryptKey,
                                 bits, false);
    benchmark::RegisterBenchmark(("KeySetup/decrypt/ours-table/ExpandKey+InvertKey/" + b).c_str(),
                                 OursDecryptKey, bits, true);
    benchmark::RegisterBenchmark(("KeySetup/decrypt/openssl/AES_set_decrypt_key/" + b).c_str(),
                                 OpenSslDecryptKey, bits);
    benchmark::RegisterBenchmark(("KeySetup/decrypt/openssl/EVP_DecryptInit_ex/" + b).c_str(), OpenSslEvpKey,
                                 bits, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* cap = std::getenv("OPENSSL_ia32cap");
  benchmark::AddCustomContext("openssl_path", Path());
  benchmark::AddCustomContext("OPENSSL_ia32cap", cap != nullptr ? cap : "(unset)");
  benchmark::AddCustomContext("openssl_version", OpenSSL_version(OPENSSL_VERSION));
  benchmark::AddCustomContext("our_default_path", OurPath(false));
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
