// dsrAES: TAESChipher, the AES block cipher keyed from a text.
//
// AES-128, AES-192 or AES-256 in ECB or CBC mode over whole blocks, a counted buffer, a stream or
// an 8-bit byte string. The buffer, stream and string forms share one layout, the cipher buffer:
//
//   offset 0  4 bytes                the plain length N (signed 32-bit, little-endian), N >= 1
//   offset 4  16 * ceil(N / 16)      the plain bytes encrypted block by block in the current
//                                    mode; the last block is zero-filled before it is encrypted
//
// Example:
//   TAESChipher cipher;
//   cipher.SetKeyBits(ck256);
//   cipher.SetKey(u"secret");
//   RawBytes sealed = cipher.StringEncrypt("plain bytes");  // 4 + 16 bytes
//   RawBytes plain = cipher.StringDecrypt(sealed);          // "plain bytes"
//   if (sealed.size() != 20 || plain != "plain bytes") throw std::logic_error("not as shown");
//
// Contract:
// - The cipher never raises; every block, buffer and stream operation returns a signed result
//   code (below). A rejected call changes nothing except DestCount in the -3 case. Exceptions of
//   the streams themselves (a short read or write) pass through the stream forms.
// - Key bytes: when Key holds a character above U+00FF they are its UTF-16 little-endian code
//   units, otherwise Key in the system's 8-bit code page. A shorter key is padded with zero
//   bytes up to KeyBits / 8 bytes, a longer one is cut there.
// - The round keys are rebuilt lazily, by the first operation after a change of Key or KeyBits.
//   InitVector is never changed by an operation: every call starts a new CBC chain from it.
// - No operation allocates memory except the string forms (for their result).
// - One object is not safe for concurrent use; distinct objects are independent.
// - On an x86-64 processor with AES instructions (AES-NI, asked at run time) the blocks go through
//   them, and neither key nor data steer a table lookup; elsewhere, and on any other processor,
//   through lookup tables. Both give the same bytes; rsAesForceTablePath selects the tables on
//   any processor.
//
// Result codes of the block, buffer and stream operations:
//   >= 0  success: the byte count of the operation (see each one)
//   -1    no source (Src missing, SrcCount 0 or negative)
//   -2    no destination
//   -3    DestCount too small; DestCount has been set to the size needed
//   -4    unacceptable length (Count not a multiple of 16 or negative; a stream remainder that
//         is not 4 more than a multiple of 16; a size that does not fit the length field)
//   -5    the length field of a cipher buffer is negative
//    0    a cipher buffer whose size is not 4 more than a multiple of 16 or whose length field
//         disagrees with its number of blocks; stream encryption with nothing left in the
//         stream; a mode other than cmECB and cmCBC
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/Types.h"

namespace vlmx {

class TStream;

// The processor has the AES instructions the cipher uses (AES-NI and SSSE3; x86-64 builds only).
bool rsAesNiSupported();
// Process-wide: true makes every TAESChipher use the lookup tables even where the processor has
// AES-NI (for tests and benchmarks); false restores the default. Takes effect at the next call
// of any cipher; returns the previous setting. Safe to call from any thread.
bool rsAesForceTablePath(bool force);

enum TAESChipherMode : int32_t { cmECB = 0, cmCBC = 1 };
enum TAESChipherKeyBits : int32_t { ck128 = 0, ck192 = 1, ck256 = 2 };

using TBlockWord8 = std::array<uint8_t, 16>;
using TArrayWord32 = std::array<uint32_t, 60>;

class TAESChipher {
 public:
  // Mode cmECB, KeyBits ck128, Key empty, InitVector all zero; the round keys need building.
  TAESChipher();

  TAESChipherMode Mode() const { return FMode; }
  void SetMode(TAESChipherMode value) { FMode = value; }
  TAESChipherKeyBits KeyBits() const { return FKeyBits; }
  void SetKeyBits(TAESChipherKeyBits value);  // marks the round keys for rebuilding on a change
  const WideString& Key() const { return FKey; }
  void SetKey(WideStringView value);  // likewise

  int32_t GetKeyBitCount() const;  // 128, 192 or 256
  // Rebuilds the round keys when force is set or Key or KeyBits changed since the last build.
  // (The decryption round keys follow at the first decryption after a rebuild.)
  void UpdateKey(bool force = false);

  // Count bytes (a multiple of 16) from src to dest in the current mode. src and dest may be
  // the same buffer. Result count, -1 (no src while count > 0), -2, -4 or 0 (mode).
  int32_t BlocksEncrypt(const void* src, int32_t count, void* dest);
  int32_t BlocksDecrypt(const void* src, int32_t count, void* dest);

  // Intermediate values of one block, in place, with the round keys as they stand (no key
  // update), always through the lookup tables. Encryption: the first round key, min(rounds, Nr - 1) full
  // rounds, and the final round only when rounds == Nr. Decryption: the first decryption round key,
  // min(rounds, Nr) - 1 full inverse rounds, always the final inverse substitution and row shift, and the
  // last round key only when rounds == Nr.
  void BlockEncryptRounds(TBlockWord8& block, int32_t rounds) const;
  void BlockDecryptRounds(TBlockWord8& block, int32_t rounds) const;

  // srcCount plain bytes into a cipher buffer of 4 + 16 * ceil(srcCount / 16) bytes at dest.
  // destCount (in and out) is the room at dest; a call with no src, no dest and destCount 0
  // asks for the size (-3). Checks in order: srcCount <= 0: -1; too large for the length field:
  // -4; room: -3; src: -1; dest: -2; mode: 0. Result srcCount. REQUIRES: src and dest disjoint.
  int32_t BufferEncrypt(const void* src, int32_t srcCount, void* dest, int32_t& destCount);
  // A cipher buffer of srcCount bytes into its plain bytes at dest. Checks in order: no src or
  // srcCount <= 0: -1; srcCount not 4 more than a multiple of 16: 0; length field N < 0: -5;
  // destCount < N: -3 (destCount := N); no dest: -2; N not within the last block: 0; mode: 0.
  // Writes exactly N bytes, sets destCount to N; result srcCount. REQUIRES: src, dest disjoint.
  int32_t BufferDecrypt(const void* src, int32_t srcCount, void* dest, int32_t& destCount);

  // The bytes from src's position to its end, as a cipher buffer written at dest's position.
  // No src: -1; no dest: -2; nothing left: 0 (nothing written); more than the length field
  // holds: -4; mode: 0. Result the number of plain bytes taken.
  int32_t StreamEncrypt(TStream* src, TStream* dest);
  // The cipher buffer from src's position to its end, its plain bytes written at dest.
  // No src: -1; no dest: -2; remainder not 4 more than a multiple of 16: -4; mode: 0; length
  // field negative: -5, disagreeing with the blocks: 0 (in both cases src is left where it
  // was and nothing is written). Result the number of cipher bytes taken.
  int32_t StreamDecrypt(TStream* src, TStream* dest);

  // Byte strings through the buffer forms; empty in, empty out; empty when rejected.
  RawBytes StringEncrypt(std::string_view value);
  RawBytes StringDecrypt(std::string_view value);

  TBlockWord8 InitVector{};  // the first chaining block of CBC

 protected:
  bool KeyNeedUpdate = true;

 private:
  bool ModeIsKnown() const { return FMode == cmECB || FMode == cmCBC; }
  void EncryptBlocks(const uint8_t* src, uint8_t* dest, size_t blocks, uint8_t* chain) const;
  void DecryptBlocks(const uint8_t* src, uint8_t* dest, size_t blocks, uint8_t* chain) const;
  const uint32_t* DecryptRK() const;

  WideString FKey;
  TAESChipherKeyBits FKeyBits = ck128;
  TAESChipherMode FMode = cmECB;
  int32_t Nr = 0;
  alignas(64) TArrayWord32 FEncryptRK{};
  // Derived from FEncryptRK when first needed after a key update, so a cipher that only
  // encrypts never pays for it.
  alignas(64) mutable TArrayWord32 FDecryptRK{};
  mutable bool FDecryptRKStale = false;
  // The first 32 key bytes taken from FKey when it was set, zero-filled; UpdateKey uses
  // KeyBits / 8 of them.
  std::array<uint8_t, 32> FKeyBytes{};
};

}  // namespace vlmx
