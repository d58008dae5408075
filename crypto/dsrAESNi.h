// dsrAESNi: the AES key expansion and block transformation on the processor's AES instructions.
//
// The same operations and contracts as dsrAESCore, on the same round-key layout (big-endian
// words), so either implementation can work on a schedule the other built and their results are
// byte for byte the same. No table is read: the time taken depends on neither key nor data.
// ECB and CBC decryption keep eight blocks in flight; CBC encryption is one chain.
//
// REQUIRES: Supported() before any other call; the code runs only on a processor with AES-NI
// and SSSE3 (the rest of the build stays baseline x86-64).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/Cxx20.h"

namespace vlmx {

namespace dsraes::ni {

// The processor has AES-NI and SSSE3 (asked once, then remembered).
bool Supported();

int ExpandKey(const uint8_t* key, int keyBytes, uint32_t* ek);
void InvertKey(const uint32_t* ek, int nr, uint32_t* dk);

void EncryptECB(const uint32_t* ek, int nr, const uint8_t* src, uint8_t* dst, size_t blocks);
void DecryptECB(const uint32_t* dk, int nr, const uint8_t* src, uint8_t* dst, size_t blocks);
void EncryptCBC(const uint32_t* ek, int nr, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* chain);
void DecryptCBC(const uint32_t* dk, int nr, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* chain);

}  // namespace dsraes::ni

}  // namespace vlmx
