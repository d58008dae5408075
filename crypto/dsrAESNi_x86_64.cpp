#include <immintrin.h>

#include "crypto/dsrAESDispatch.h"
#include "crypto/dsrAESNi.h"

// Every function that uses the AES or SSSE3 instructions carries the target attribute, so only
// these functions need the instructions and the rest of the program stays baseline x86-64.
#define DSRAES_NI __attribute__((target("aes,ssse3")))
#define DSRAES_NI_INLINE __attribute__((target("aes,ssse3"), always_inline)) inline

namespace vlmx {

namespace dsraes {
namespace {

// ---------------------------------------------------------------------------------------------
// Round keys: big-endian words in the schedule, bytes in the registers
// ---------------------------------------------------------------------------------------------

DSRAES_NI_INLINE __m128i WordSwap() {
  return _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
}

DSRAES_NI_INLINE __m128i GetKey(const uint32_t* rk, int i) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 4 * i)), WordSwap());
}

DSRAES_NI_INLINE void PutKey(uint32_t* rk, int i, __m128i k) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rk + 4 * i), _mm_shuffle_epi8(k, WordSwap()));
}

template <int Nr>
struct Keys {
  __m128i k[Nr + 1];
};

template <int Nr>
DSRAES_NI_INLINE Keys<Nr> LoadKeys(const uint32_t* rk) {
  Keys<Nr> keys;
#pragma GCC unroll 15
  for (int i = 0; i <= Nr; ++i) keys.k[i] = GetKey(rk, i);
  return keys;
}

DSRAES_NI_INLINE __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
DSRAES_NI_INLINE void Store(uint8_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

// ---------------------------------------------------------------------------------------------
// Key expansion
// ---------------------------------------------------------------------------------------------

// Word i of the result is the xor of words 0..i of x.
DSRAES_NI_INLINE __m128i PrefixXor(__m128i x) {
  x = _mm_xor_si128(x, _mm_slli_si128(x, 4));
  return _mm_xor_si128(x, _mm_slli_si128(x, 8));
}

// The next four words of a 128-bit schedule, or the first four of a 256-bit pass, from the four
// before them; t carries SubWord(RotWord(last word)) ^ Rcon in its top word.
template <int Rcon>
DSRAES_NI_INLINE __m128i NextWithRot(__m128i prev, __m128i last) {
  const __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(last, Rcon), 0xFF);
  return _mm_xor_si128(PrefixXor(prev), t);
}

// The second four words of a 256-bit pass: SubWord of the last word, no rotation, no Rcon.
DSRAES_NI_INLINE __m128i NextWithoutRot(__m128i prev, __m128i last) {
  const __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(last, 0), 0xAA);
  return _mm_xor_si128(PrefixXor(prev), t);
}

DSRAES_NI void Expand128(const uint8_t* key, uint32_t* ek) {
  __m128i k = Load(key);
  PutKey(ek, 0, k);
  k = NextWithRot<0x01>(k, k), PutKey(ek, 1, k);
  k = NextWithRot<0x02>(k, k), PutKey(ek, 2, k);
  k = NextWithRot<0x04>(k, k), PutKey(ek, 3, k);
  k = NextWithRot<0x08>(k, k), PutKey(ek, 4, k);
  k = NextWithRot<0x10>(k, k), PutKey(ek, 5, k);
  k = NextWithRot<0x20>(k, k), PutKey(ek, 6, k);
  k = NextWithRot<0x40>(k, k), PutKey(ek, 7, k);
  k = NextWithRot<0x80>(k, k), PutKey(ek, 8, k);
  k = NextWithRot<0x1B>(k, k), PutKey(ek, 9, k);
  k = NextWithRot<0x36>(k, k), PutKey(ek, 10, k);
}

// A 192-bit pass makes six words: four in a (from the four words six back) and two in the low
// half of b (from the two words two back, chained on the fourth new word). The words go out in
// groups of four, so every other pass straddles two round keys.
template <int Rcon>
DSRAES_NI_INLINE void Next192(__m128i& a, __m128i& b) {
  // aeskeygenassist works on word 1 of b, the last word made.
  const __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(b, Rcon), 0x55);
  a = _mm_xor_si128(PrefixXor(a), t);
  b = _mm_xor_si128(_mm_xor_si128(b, _mm_slli_si128(b, 4)), _mm_shuffle_epi32(a, 0xFF));
}

DSRAES_NI_INLINE __m128i LowHalves(__m128i x, __m128i y) { return _mm_unpacklo_epi64(x, y); }
DSRAES_NI_INLINE __m128i HighLow(__m128i x, __m128i y) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(x), _mm_castsi128_pd(y), 1));
}

DSRAES_NI void Expand192(const uint8_t* key, uint32_t* ek) {
  __m128i a = Load(key);
  __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(key + 16));
  PutKey(ek, 0, a);
  __m128i b0 = b;
  Next192<0x01>(a, b), PutKey(ek, 1, LowHalves(b0, a)), PutKey(ek, 2, HighLow(a, b));
  Next192<0x02>(a, b), PutKey(ek, 3, a), b0 = b;
  Next192<0x04>(a, b), PutKey(ek, 4, LowHalves(b0, a)), PutKey(ek, 5, HighLow(a, b));
  Next192<0x08>(a, b), PutKey(ek, 6, a), b0 = b;
  Next192<0x10>(a, b), PutKey(ek, 7, LowHalves(b0, a)), PutKey(ek, 8, HighLow(a, b));
  Next192<0x20>(a, b), PutKey(ek, 9, a), b0 = b;
  Next192<0x40>(a, b), PutKey(ek, 10, LowHalves(b0, a)), PutKey(ek, 11, HighLow(a, b));
  Next192<0x80>(a, b), PutKey(ek, 12, a);
}

DSRAES_NI void Expand256(const uint8_t* key, uint32_t* ek) {
  __m128i a = Load(key), b = Load(key + 16);
  PutKey(ek, 0, a), PutKey(ek, 1, b);
  a = NextWithRot<0x01>(a, b), PutKey(ek, 2, a), b = NextWithoutRot(b, a), PutKey(ek, 3, b);
  a = NextWithRot<0x02>(a, b), PutKey(ek, 4, a), b = NextWithoutRot(b, a), PutKey(ek, 5, b);
  a = NextWithRot<0x04>(a, b), PutKey(ek, 6, a), b = NextWithoutRot(b, a), PutKey(ek, 7, b);
  a = NextWithRot<0x08>(a, b), PutKey(ek, 8, a), b = NextWithoutRot(b, a), PutKey(ek, 9, b);
  a = NextWithRot<0x10>(a, b), PutKey(ek, 10, a), b = NextWithoutRot(b, a), PutKey(ek, 11, b);
  a = NextWithRot<0x20>(a, b), PutKey(ek, 12, a), b = NextWithoutRot(b, a), PutKey(ek, 13, b);
  a = NextWithRot<0x40>(a, b), PutKey(ek, 14, a);
}

// ---------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------

constexpr int kLanes = 8;  // blocks in flight where the mode lets them be independent

// One round either way; the last one without MixColumns.
template <bool Decrypt, bool Last = false>
DSRAES_NI_INLINE __m128i Round(__m128i s, __m128i k) {
  if constexpr (Decrypt)
    return Last ? _mm_aesdeclast_si128(s, k) : _mm_aesdec_si128(s, k);
  else
    return Last ? _mm_aesenclast_si128(s, k) : _mm_aesenc_si128(s, k);
}

template <int Nr, bool Decrypt>
DSRAES_NI_INLINE __m128i One(__m128i s, const Keys<Nr>& keys) {
  s = _mm_xor_si128(s, keys.k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < Nr; ++r) s = Round<Decrypt>(s, keys.k[r]);
  return Round<Decrypt, true>(s, keys.k[Nr]);
}

// kLanes blocks through the cipher round by round, so their instructions overlap.
template <int Nr, bool Decrypt>
DSRAES_NI_INLINE void Lanes(__m128i* s, const Keys<Nr>& keys) {
#pragma GCC unroll 8
  for (int j = 0; j < kLanes; ++j) s[j] = _mm_xor_si128(s[j], keys.k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < Nr; ++r) {
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) s[j] = Round<Decrypt>(s[j], keys.k[r]);
  }
#pragma GCC unroll 8
  for (int j = 0; j < kLanes; ++j) s[j] = Round<Decrypt, true>(s[j], keys.k[Nr]);
}

// ---------------------------------------------------------------------------------------------
// The core: each operation for Nr rounds (see dsrAESDispatch.h)
// ---------------------------------------------------------------------------------------------

struct TAesNiCore {
  template <int Nr>
  DSRAES_NI static void ExpandKey(const uint8_t* key, uint32_t* ek) {
    if constexpr (Nr == 10)
      Expand128(key, ek);
    else if constexpr (Nr == 12)
      Expand192(key, ek);
    else
      Expand256(key, ek);
  }

  template <int Nr>
  DSRAES_NI static void InvertKey(const uint32_t* ek, uint32_t* dk) {
    PutKey(dk, 0, GetKey(ek, Nr));
#pragma GCC unroll 14
    for (int r = 1; r < Nr; ++r) PutKey(dk, r, _mm_aesimc_si128(GetKey(ek, Nr - r)));
    PutKey(dk, Nr, GetKey(ek, 0));
  }

  template <int Nr, bool Decrypt>
  DSRAES_NI static void ECB(const uint32_t* rk, const uint8_t* src, uint8_t* dst, size_t blocks) {
    const Keys<Nr> keys = LoadKeys<Nr>(rk);
    for (; blocks >= kLanes; blocks -= kLanes, src += 16 * kLanes, dst += 16 * kLanes) {
      __m128i s[kLanes];
#pragma GCC unroll 8
      for (int j = 0; j < kLanes; ++j) s[j] = Load(src + 16 * j);
      Lanes<Nr, Decrypt>(s, keys);
#pragma GCC unroll 8
      for (int j = 0; j < kLanes; ++j) Store(dst + 16 * j, s[j]);
    }
    for (; blocks > 0; --blocks, src += 16, dst += 16) Store(dst, One<Nr, Decrypt>(Load(src), keys));
  }

  template <int Nr>
  DSRAES_NI static void EncryptCBC(const uint32_t* ek, const uint8_t* src, uint8_t* dst, size_t blocks,
                                   uint8_t* chain) {
    const Keys<Nr> keys = LoadKeys<Nr>(ek);
    __m128i c = Load(chain);
    for (; blocks > 0; --blocks, src += 16, dst += 16) {
      c = One<Nr, false>(_mm_xor_si128(Load(src), c), keys);
      Store(dst, c);
    }
    Store(chain, c);
  }

  template <int Nr>
  DSRAES_NI static void DecryptCBC(const uint32_t* dk, const uint8_t* src, uint8_t* dst, size_t blocks,
                                   uint8_t* chain) {
    const Keys<Nr> keys = LoadKeys<Nr>(dk);
    __m128i c = Load(chain);
    for (; blocks >= kLanes; blocks -= kLanes, src += 16 * kLanes, dst += 16 * kLanes) {
      __m128i in[kLanes], s[kLanes];
#pragma GCC unroll 8
      for (int j = 0; j < kLanes; ++j) s[j] = in[j] = Load(src + 16 * j);  // all read before dst is written
      Lanes<Nr, true>(s, keys);
      Store(dst, _mm_xor_si128(s[0], c));
#pragma GCC unroll 8
      for (int j = 1; j < kLanes; ++j) Store(dst + 16 * j, _mm_xor_si128(s[j], in[j - 1]));
      c = in[kLanes - 1];
    }
    for (; blocks > 0; --blocks, src += 16, dst += 16) {
      const __m128i in = Load(src);
      Store(dst, _mm_xor_si128(One<Nr, true>(in, keys), c));
      c = in;
    }
    Store(chain, c);
  }
};

constexpr TCore kAesNiCore = dispatch::MakeCore<TAesNiCore>();

bool Detect() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3");
}

}  // namespace

const TCore* AesNiCore() {
  static const bool supported = Detect();
  return supported ? &kAesNiCore : nullptr;
}

}  // namespace dsraes

#undef DSRAES_NI
#undef DSRAES_NI_INLINE

}  // namespace vlmx
