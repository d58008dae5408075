// dsrAESCore: the AES key expansion and block transformations behind TAESChipher.
//
// A core (TCore) is one implementation of them. Every core works on the same round-key layout
// (4 * (Nr + 1) words, loaded and stored big-endian so the byte order is that of the AES
// standard; decryption runs the equivalent inverse cipher on round keys in reverse order with
// InvMixColumns applied to all but the first and the last), so a core can work on a schedule
// another one built and all give the same bytes. Nothing here allocates or keeps state.
//
// TableCore() is table-driven (four round tables per direction), unrolled over the 10, 12 or 14
// rounds; ECB and CBC decryption work on two blocks at a time, whose table loads overlap. It runs
// on every processor. AesNiCore() (dsrAESNi.h) runs on the processor's AES instructions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/Cxx20.h"

namespace vlmx {

namespace dsraes {

struct TCore {
  // Expands keyBytes (16, 24 or 32; anything else counts as 32) bytes of key into the encryption
  // round keys ek (4 * (Nr + 1) words, at most 60). Returns Nr (10, 12 or 14).
  int (*ExpandKey)(const uint8_t* key, int keyBytes, uint32_t* ek);
  // The decryption round keys dk of the equivalent inverse cipher from the encryption round keys.
  // REQUIRES: nr is 10, 12 or 14 (for this and every call below).
  void (*InvertKey)(const uint32_t* ek, int nr, uint32_t* dk);

  // blocks * 16 bytes from src to dst; src == dst is allowed.
  void (*EncryptECB)(const uint32_t* ek, int nr, const uint8_t* src, uint8_t* dst, size_t blocks);
  void (*DecryptECB)(const uint32_t* dk, int nr, const uint8_t* src, uint8_t* dst, size_t blocks);
  // CBC: chain (16 bytes) holds the previous cipher block on entry and the last one on return, so
  // consecutive calls continue one chain.
  void (*EncryptCBC)(const uint32_t* ek, int nr, const uint8_t* src, uint8_t* dst, size_t blocks,
                     uint8_t* chain);
  void (*DecryptCBC)(const uint32_t* dk, int nr, const uint8_t* src, uint8_t* dst, size_t blocks,
                     uint8_t* chain);
};

// The table-driven core.
extern const TCore kTableCore;
inline const TCore& TableCore() { return kTableCore; }

// One block in place through the tables, stopped after a number of rounds (see
// TAESChipher::BlockEncryptRounds). nr may be anything from 0 to 14; the round keys read are
// those of rounds 0 to nr.
void EncryptRounds(const uint32_t* ek, int nr, uint8_t* block, int rounds);
void DecryptRounds(const uint32_t* dk, int nr, uint8_t* block, int rounds);

}  // namespace dsraes

}  // namespace vlmx
