// TAESChipher: the stream forms, moving data through a block-aligned work area on the stack.
#include <algorithm>
#include <climits>
#include <cstring>

#include "crypto/dsrAES.h"
#include "crypto/dsrAESLayout.h"
#include "platform/core/Streams.h"

namespace vlmx {

using dsraes::CipherSize;
using dsraes::GetLength;
using dsraes::kBlock;
using dsraes::kLengthField;
using dsraes::LengthFitsBlocks;
using dsraes::PutLength;

namespace {
// The multiple matters: a chunk that ended inside a block would make the loops pad or cut in
// mid-stream.
constexpr int kChunk = 4096;  // a multiple of the block size
}  // namespace

int32_t TAESChipher::StreamEncrypt(TStream* src, TStream* dest) {
  if (src == nullptr) return -1;
  if (dest == nullptr) return -2;
  const int64_t n = src->Size() - src->Position();
  if (n <= 0) return 0;
  // The limit is on the cipher size, which can pass it while n still fits: for n = 2147483640 it
  // is 4 + 2147483648, so the call returns -4 before writing anything.
  if (CipherSize(n) > INT32_MAX) return -4;
  if (!ModeIsKnown()) return 0;
  UpdateKey();

  uint8_t field[kLengthField];
  PutLength(field, static_cast<int32_t>(n));
  dest->WriteBuffer(field, kLengthField);
  alignas(16) uint8_t work[kChunk];
  // A local copy carries the chain from one chunk to the next, so InitVector itself stays as it
  // was for the next call.
  TBlockWord8 chain = InitVector;
  for (int64_t left = n; left > 0;) {
    const int64_t take = std::min<int64_t>(left, kChunk);
    src->ReadBuffer(work, take);
    // Only the last chunk can need padding: 5000 bytes go as 4096, then 904 padded with 8 zeros to
    // 912.
    const int64_t padded = (take + kBlock - 1) / kBlock * kBlock;
    std::memset(work + take, 0, static_cast<size_t>(padded - take));
    EncryptBlocks(work, work, static_cast<size_t>(padded / kBlock), chain.data());
    dest->WriteBuffer(work, padded);
    left -= take;
  }
  return static_cast<int32_t>(n);
}

int32_t TAESChipher::StreamDecrypt(TStream* src, TStream* dest) {
  if (src == nullptr) return -1;
  if (dest == nullptr) return -2;
  const int64_t start = src->Position();
  const int64_t n = src->Size() - start;
  if (n <= 0 || n % kBlock != kLengthField || n > INT32_MAX) return -4;
  if (!ModeIsKnown()) return 0;

  uint8_t field[kLengthField];
  src->ReadBuffer(field, kLengthField);
  const int32_t plain = GetLength(field);
  const int64_t blocks = (n - kLengthField) / kBlock;
  // The length field has been read by now, so a rejection puts src back at its start. A source of
  // just 4 bytes passes the size test above but has no blocks, and ends here.
  if (plain < 0 || !LengthFitsBlocks(plain, blocks)) {
    src->SetPosition(start);
    return plain < 0 ? -5 : 0;
  }
  UpdateKey();

  alignas(16) uint8_t work[kChunk];
  TBlockWord8 chain = InitVector;
  for (int64_t left = plain; left > 0;) {
    const int64_t padded = std::min<int64_t>((left + kBlock - 1) / kBlock * kBlock, kChunk);
    src->ReadBuffer(work, padded);
    DecryptBlocks(work, work, static_cast<size_t>(padded / kBlock), chain.data());
    // Whole blocks are decrypted but the zero fill is held back: for a plain length of 20, 32
    // bytes are read and 20 written.
    const int64_t give = std::min(left, padded);
    dest->WriteBuffer(work, give);
    left -= give;
  }
  // Counts the cipher bytes consumed, length field included, not the plain bytes written: 36 for a
  // plain length of 20.
  return static_cast<int32_t>(n);
}

}  // namespace vlmx
