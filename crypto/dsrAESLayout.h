// dsrAESLayout: the arithmetic of the cipher buffer shared by the buffer and stream forms of
// TAESChipher (a 4-byte little-endian plain length, then 16-byte blocks, the last zero-filled).
#pragma once

#include <cstdint>

#include "platform/core/Coding.h"

namespace vlmx {

namespace dsraes {

constexpr int kBlock = 16;
constexpr int kLengthField = 4;

inline void PutLength(uint8_t* p, int32_t n) { StoreLE(p, n); }
inline int32_t GetLength(const uint8_t* p) { return LoadLE<int32_t>(p); }

// The size of the cipher buffer for n plain bytes.
constexpr int64_t CipherSize(int64_t n) { return kLengthField + kBlock * ((n + kBlock - 1) / kBlock); }

// A length field n fits a cipher buffer of k blocks when its last block holds 1 to 16 of the n
// bytes: anything else would have the decryption write more or fewer bytes than it declares.
constexpr bool LengthFitsBlocks(int64_t n, int64_t k) {
  return k > 0 && n > kBlock * (k - 1) && n <= kBlock * k;
}

}  // namespace dsraes

}  // namespace vlmx
