// dsrAESLayout: the arithmetic of the cipher buffer shared by the buffer and stream forms of
// TAESChipher (a 4-byte little-endian plain length, then 16-byte blocks, the last zero-filled).
#pragma once

#include <cstdint>

namespace dsraes {

constexpr int kBlock = 16;
constexpr int kLengthField = 4;

inline void PutLength(uint8_t* p, int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

inline int32_t GetLength(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}

// The size of the cipher buffer for n plain bytes.
constexpr int64_t CipherSize(int64_t n) { return kLengthField + kBlock * ((n + kBlock - 1) / kBlock); }

// A length field n fits a cipher buffer of k blocks when its last block holds 1 to 16 of the n
// bytes: anything else would have the decryption write more or fewer bytes than it declares.
constexpr bool LengthFitsBlocks(int64_t n, int64_t k) {
  return k > 0 && n > kBlock * (k - 1) && n <= kBlock * k;
}

}  // namespace dsraes
