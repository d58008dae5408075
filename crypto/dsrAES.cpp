/*
 * Encrypts and decrypts with AES through a key schedule cached in each TAESChipher. Setting a key
 * or key size only marks that schedule stale; the block, buffer and string calls rebuild it
 * through UpdateKey before ciphering. Strings go through the counted buffer calls, which put a
 * length field before the blocks and share EncryptBlocks and DecryptBlocks with the plain block
 * calls. These choose between CBC and ECB and hand the work to the core that Core() picks.
 */
#include "crypto/dsrAES.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "crypto/dsrAESCore.h"
#include "crypto/dsrAESLayout.h"
#include "crypto/dsrAESNi.h"
#include "platform/core/Coding.h"
#include "platform/locale/CodePage.h"

namespace vlmx {

using dsraes::CipherSize;
using dsraes::GetLength;
using dsraes::kBlock;
using dsraes::kLengthField;
using dsraes::LengthFitsBlocks;
using dsraes::PutLength;

namespace {

// Process-wide: it switches the core for every TAESChipher at once, including those with a
// schedule already built.
std::atomic<bool> gForceTablePath{false};

// The core this call goes through: the AES instructions where there are any, unless forced off.
const dsraes::TCore& Core() {
  // Relaxed order is enough, as the flag publishes no other data.
  const dsraes::TCore* ni = gForceTablePath.load(std::memory_order_relaxed) ? nullptr : dsraes::AesNiCore();
  return ni != nullptr ? *ni : dsraes::TableCore();
}

}  // namespace

// Reports what the machine offers; forcing the table path does not change the answer.
bool rsAesNiSupported() { return dsraes::AesNiCore() != nullptr; }

// Returns the previous setting, so a caller can put it back afterwards.
bool rsAesForceTablePath(bool force) { return gForceTablePath.exchange(force); }

TAESChipher::TAESChipher() = default;

void TAESChipher::SetKeyBits(TAESChipherKeyBits value) {
  if (value == FKeyBits) return;
  FKeyBits = value;
  KeyNeedUpdate = true;
}

void TAESChipher::SetKey(WideStringView value) {
  if (value == FKey) return;
  FKey.assign(value);
  KeyNeedUpdate = true;

  // The key bytes: UTF-16 little-endian when a character lies above U+00FF, else the 8-bit
  // code page. Only the first 32 bytes can ever be used, and every character gives at least
  // one byte.
  FKeyBytes.fill(0);
  // Cutting to the first 32 characters before conversion spares converting the tail of a long key.
  const WideStringView head = WideStringView(FKey).substr(0, FKeyBytes.size());
  // The whole key is searched, not just the head: one character above U+00FF at position 40 still
  // makes the first 16 characters fill the 32 bytes as UTF-16.
  if (std::any_of(FKey.begin(), FKey.end(), [](WideChar c) { return c > 0xFF; })) {
    StoreUtf16LE(FKeyBytes.data(), head.substr(0, FKeyBytes.size() / 2));
  } else {
    // A code page may give several bytes per character, so the result can exceed the array and the
    // copy is bounded.
    const AnsiString bytes = WideToAnsi(head);
    std::memcpy(FKeyBytes.data(), bytes.data(), std::min(bytes.size(), FKeyBytes.size()));
  }
}

int32_t TAESChipher::GetKeyBitCount() const { return 128 + 64 * static_cast<int32_t>(FKeyBits); }

void TAESChipher::UpdateKey(bool force) {
  if (!force && !KeyNeedUpdate) return;
  // FKeyBytes holds the key bytes followed by zeros, so its first KeyBits / 8 bytes are the key
  // padded or cut as it should be. An out-of-range KeyBits is taken as the longest key.
  const int bytes = FKeyBits == ck128 ? 16 : FKeyBits == ck192 ? 24 : 32;
  // Every core builds the same schedule; the table one looks the key up in the S-box.
  Nr = Core().ExpandKey(FKeyBytes.data(), bytes, FEncryptRK.data());
  // The decryption schedule is derived from the encryption one on first use, so an object that
  // only encrypts never pays for it.
  FDecryptRKStale = true;
  KeyNeedUpdate = false;
}

// Writes its cache although const, so const calls on one object from several threads need outside
// locking.
const uint32_t* TAESChipher::DecryptRK() const {
  if (FDecryptRKStale) {
    Core().InvertKey(FEncryptRK.data(), Nr, FDecryptRK.data());
    FDecryptRKStale = false;
  }
  return FDecryptRK.data();
}

// ---------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------

void TAESChipher::EncryptBlocks(const uint8_t* src, uint8_t* dest, size_t blocks, uint8_t* chain) const {
  const dsraes::TCore& core = Core();
  // Any mode other than cmCBC runs as ECB here, so callers check ModeIsKnown first. ECB leaves
  // chain alone.
  if (FMode == cmCBC)
    core.EncryptCBC(FEncryptRK.data(), Nr, src, dest, blocks, chain);
  else
    core.EncryptECB(FEncryptRK.data(), Nr, src, dest, blocks);
}

void TAESChipher::DecryptBlocks(const uint8_t* src, uint8_t* dest, size_t blocks, uint8_t* chain) const {
  const dsraes::TCore& core = Core();
  if (FMode == cmCBC)
    core.DecryptCBC(DecryptRK(), Nr, src, dest, blocks, chain);
  else
    core.DecryptECB(DecryptRK(), Nr, src, dest, blocks);
}

int32_t TAESChipher::BlocksEncrypt(const void* src, int32_t count, void* dest) {
  if (dest == nullptr) return -2;
  if (count < 0 || count % kBlock != 0) return -4;
  if (src == nullptr && count > 0) return -1;
  if (!ModeIsKnown()) return 0;
  UpdateKey();
  // The chain starts as a copy, so InitVector stays unchanged and each call begins anew from it.
  TBlockWord8 chain = InitVector;
  EncryptBlocks(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dest), count / kBlock, chain.data());
  return count;
}

int32_t TAESChipher::BlocksDecrypt(const void* src, int32_t count, void* dest) {
  if (dest == nullptr) return -2;
  if (count < 0 || count % kBlock != 0) return -4;
  if (src == nullptr && count > 0) return -1;
  if (!ModeIsKnown()) return 0;
  UpdateKey();
  TBlockWord8 chain = InitVector;
  DecryptBlocks(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dest), count / kBlock, chain.data());
  return count;
}

// Being const, this can't call UpdateKey: the schedule must already be current, or the rounds run
// with the former key.
void TAESChipher::BlockEncryptRounds(TBlockWord8& block, int32_t rounds) const {
  dsraes::EncryptRounds(FEncryptRK.data(), Nr, block.data(), rounds);
}

void TAESChipher::BlockDecryptRounds(TBlockWord8& block, int32_t rounds) const {
  dsraes::DecryptRounds(DecryptRK(), Nr, block.data(), rounds);
}

// ---------------------------------------------------------------------------------------------
// Counted buffers
// ---------------------------------------------------------------------------------------------

int32_t TAESChipher::BufferEncrypt(const void* src, int32_t srcCount, void* dest, int32_t& destCount) {
  if (srcCount <= 0) return -1;
  const int64_t size = CipherSize(srcCount);
  if (size > INT32_MAX) return -4;
  // Checked before the pointers, so a call with null buffers and destCount 0 serves as a size
  // query: it returns -3 with the needed size in destCount.
  if (destCount < size) {
    destCount = static_cast<int32_t>(size);
    return -3;
  }
  if (src == nullptr) return -1;
  if (dest == nullptr) return -2;
  if (!ModeIsKnown()) return 0;
  destCount = static_cast<int32_t>(size);
  UpdateKey();

  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dest);
  PutLength(out, srcCount);
  out += kLengthField;
  TBlockWord8 chain = InitVector;
  const size_t whole = static_cast<size_t>(srcCount) / kBlock;
  EncryptBlocks(in, out, whole, chain.data());
  const size_t rest = static_cast<size_t>(srcCount) % kBlock;
  // The tail is padded with zeros to a full block, continuing the same chain. 20 bytes give one
  // whole block and a last one of 4 data bytes and 12 zeros. The length field tells the decryption
  // where the data ends.
  if (rest != 0) {
    TBlockWord8 last{};
    std::memcpy(last.data(), in + whole * kBlock, rest);
    EncryptBlocks(last.data(), out + whole * kBlock, 1, chain.data());
  }
  // On success the return value is the source bytes consumed; the size written is in destCount.
  return srcCount;
}

int32_t TAESChipher::BufferDecrypt(const void* src, int32_t srcCount, void* dest, int32_t& destCount) {
  if (src == nullptr || srcCount <= 0) return -1;
  if ((srcCount - kLengthField) % kBlock != 0) return 0;
  const auto* in = static_cast<const uint8_t*>(src);
  // The length is read from the source, so unlike in BufferEncrypt a size query needs a real src.
  const int32_t n = GetLength(in);
  if (n < 0) return -5;
  if (destCount < n) {
    destCount = n;
    return -3;
  }
  if (dest == nullptr) return -2;
  const int32_t blocks = (srcCount - kLengthField) / kBlock;
  // Must precede the decryption: the head count and the final copy size below are computed from n
  // and blocks agreeing.
  if (!LengthFitsBlocks(n, blocks)) return 0;
  if (!ModeIsKnown()) return 0;
  destCount = n;
  UpdateKey();

  in += kLengthField;
  auto* out = static_cast<uint8_t*>(dest);
  TBlockWord8 chain = InitVector;
  const size_t head = static_cast<size_t>(blocks) - 1;
  DecryptBlocks(in, out, head, chain.data());
  // The last block is decrypted aside because dest need only hold n bytes, not the padding. With n
  // = 20 and two blocks, 16 bytes go straight to dest and 4 are copied from here.
  TBlockWord8 last;
  DecryptBlocks(in + head * kBlock, last.data(), 1, chain.data());
  std::memcpy(out + head * kBlock, last.data(), static_cast<size_t>(n) - head * kBlock);
  return srcCount;
}

// ---------------------------------------------------------------------------------------------
// Byte strings
// ---------------------------------------------------------------------------------------------

RawBytes TAESChipher::StringEncrypt(std::string_view value) {
  // Failure and empty input both give an empty result, so the caller can't tell them apart.
  if (value.empty() || value.size() > INT32_MAX) return {};
  const auto count = static_cast<int32_t>(value.size());
  int32_t size = 0;
  // Size query: with size 0 the expected answer is -3, and anything else is a failure.
  if (BufferEncrypt(nullptr, count, nullptr, size) != -3) return {};
  RawBytes result(static_cast<size_t>(size), '\0');
  if (BufferEncrypt(value.data(), count, result.data(), size) <= 0) return {};
  return result;
}

RawBytes TAESChipher::StringDecrypt(std::string_view value) {
  if (value.empty() || value.size() > INT32_MAX) return {};
  const auto count = static_cast<int32_t>(value.size());
  int32_t size = 0;
  // The size comes from the untrusted length field: never allocate more than the source holds.
  if (BufferDecrypt(value.data(), count, nullptr, size) != -3 || size > count) return {};
  RawBytes result(static_cast<size_t>(size), '\0');
  if (BufferDecrypt(value.data(), count, result.data(), size) <= 0) return {};
  result.resize(static_cast<size_t>(size));
  return result;
}

}  // namespace vlmx
