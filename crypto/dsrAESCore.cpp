#include "crypto/dsrAESCore.h"

#include <cstring>
#include <utility>

#include "crypto/dsrAESDispatch.h"

namespace vlmx {

namespace dsraes {
namespace {

// ---------------------------------------------------------------------------------------------
// Tables, computed at compile time from the field arithmetic of GF(2^8)
// ---------------------------------------------------------------------------------------------

constexpr uint8_t Rotl8(uint8_t x, int s) { return static_cast<uint8_t>((x << s) | (x >> (8 - s))); }

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

constexpr uint32_t Ror8(uint32_t x) { return (x >> 8) | (x << 24); }

struct Tables {
  uint32_t Te0[256], Te1[256], Te2[256], Te3[256];
  uint32_t Td0[256], Td1[256], Td2[256], Td3[256];
  uint8_t SBox[256];
  uint8_t InvSBox[256];
};

constexpr Tables MakeTables() {
  Tables t{};
  // The S-box: p runs through all non-zero elements as powers of 3, q through their inverses.
  uint8_t p = 1, q = 1;
  do {
    p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
    q = static_cast<uint8_t>(q ^ (q << 1));
    q = static_cast<uint8_t>(q ^ (q << 2));
    q = static_cast<uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    t.SBox[p] = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
  } while (p != 1);
  t.SBox[0] = 0x63;
  for (int i = 0; i < 256; ++i) t.InvSBox[t.SBox[i]] = static_cast<uint8_t>(i);

  for (int i = 0; i < 256; ++i) {
    const uint8_t s = t.SBox[i];
    const uint32_t e = (uint32_t{Mul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | Mul(s, 3);
    t.Te0[i] = e;
    t.Te1[i] = Ror8(e);
    t.Te2[i] = Ror8(Ror8(e));
    t.Te3[i] = Ror8(Ror8(Ror8(e)));
    const uint8_t v = t.InvSBox[i];
    const uint32_t d =
        (uint32_t{Mul(v, 14)} << 24) | (uint32_t{Mul(v, 9)} << 16) | (uint32_t{Mul(v, 13)} << 8) | Mul(v, 11);
    t.Td0[i] = d;
    t.Td1[i] = Ror8(d);
    t.Td2[i] = Ror8(Ror8(d));
    t.Td3[i] = Ror8(Ror8(Ror8(d)));
  }
  return t;
}

alignas(64) constexpr Tables kT = MakeTables();

constexpr uint32_t kRcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                                0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

// ---------------------------------------------------------------------------------------------
// Words and state
// ---------------------------------------------------------------------------------------------

#define DSRAES_INLINE [[gnu::always_inline]] inline

DSRAES_INLINE uint32_t LoadBE(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return __builtin_bswap32(w);
}

DSRAES_INLINE void StoreBE(uint8_t* p, uint32_t w) {
  w = __builtin_bswap32(w);
  std::memcpy(p, &w, 4);
}

struct State {
  uint32_t w0, w1, w2, w3;
};

DSRAES_INLINE State Load(const uint8_t* p) {
  return {LoadBE(p), LoadBE(p + 4), LoadBE(p + 8), LoadBE(p + 12)};
}

DSRAES_INLINE void Store(uint8_t* p, State s) {
  StoreBE(p, s.w0);
  StoreBE(p + 4, s.w1);
  StoreBE(p + 8, s.w2);
  StoreBE(p + 12, s.w3);
}

DSRAES_INLINE State Xor(State s, const uint32_t* k) {
  return {s.w0 ^ k[0], s.w1 ^ k[1], s.w2 ^ k[2], s.w3 ^ k[3]};
}
DSRAES_INLINE State Xor(State s, State k) { return {s.w0 ^ k.w0, s.w1 ^ k.w1, s.w2 ^ k.w2, s.w3 ^ k.w3}; }

#define B0(x) ((x) >> 24)
#define B1(x) (((x) >> 16) & 0xFF)
#define B2(x) (((x) >> 8) & 0xFF)
#define B3(x) ((x)&0xFF)

// SubBytes, ShiftRows, MixColumns and AddRoundKey.
DSRAES_INLINE State EncRound(State s, const uint32_t* k) {
  return {kT.Te0[B0(s.w0)] ^ kT.Te1[B1(s.w1)] ^ kT.Te2[B2(s.w2)] ^ kT.Te3[B3(s.w3)] ^ k[0],
          kT.Te0[B0(s.w1)] ^ kT.Te1[B1(s.w2)] ^ kT.Te2[B2(s.w3)] ^ kT.Te3[B3(s.w0)] ^ k[1],
          kT.Te0[B0(s.w2)] ^ kT.Te1[B1(s.w3)] ^ kT.Te2[B2(s.w0)] ^ kT.Te3[B3(s.w1)] ^ k[2],
          kT.Te0[B0(s.w3)] ^ kT.Te1[B1(s.w0)] ^ kT.Te2[B2(s.w1)] ^ kT.Te3[B3(s.w2)] ^ k[3]};
}

// SubBytes, ShiftRows and AddRoundKey: the S-box byte sits in the round tables, so the final
// round reads the cache lines the other rounds keep warm (Te2 has it in its top byte, Te3 in
// the second, Te0 in the third, Te1 in the lowest).
DSRAES_INLINE uint32_t EncFinalWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (kT.Te2[B0(a)] & 0xFF000000) ^ (kT.Te3[B1(b)] & 0x00FF0000) ^ (kT.Te0[B2(c)] & 0x0000FF00) ^
         (kT.Te1[B3(d)] & 0x000000FF);
}

DSRAES_INLINE State EncFinal(State s, const uint32_t* k) {
  return {EncFinalWord(s.w0, s.w1, s.w2, s.w3) ^ k[0], EncFinalWord(s.w1, s.w2, s.w3, s.w0) ^ k[1],
          EncFinalWord(s.w2, s.w3, s.w0, s.w1) ^ k[2], EncFinalWord(s.w3, s.w0, s.w1, s.w2) ^ k[3]};
}

// InvSubBytes, InvShiftRows, InvMixColumns and AddRoundKey (equivalent inverse cipher).
DSRAES_INLINE State DecRound(State s, const uint32_t* k) {
  return {kT.Td0[B0(s.w0)] ^ kT.Td1[B1(s.w3)] ^ kT.Td2[B2(s.w2)] ^ kT.Td3[B3(s.w1)] ^ k[0],
          kT.Td0[B0(s.w1)] ^ kT.Td1[B1(s.w0)] ^ kT.Td2[B2(s.w3)] ^ kT.Td3[B3(s.w2)] ^ k[1],
          kT.Td0[B0(s.w2)] ^ kT.Td1[B1(s.w1)] ^ kT.Td2[B2(s.w0)] ^ kT.Td3[B3(s.w3)] ^ k[2],
          kT.Td0[B0(s.w3)] ^ kT.Td1[B1(s.w2)] ^ kT.Td2[B2(s.w1)] ^ kT.Td3[B3(s.w0)] ^ k[3]};
}

// InvSubBytes and InvShiftRows.
DSRAES_INLINE uint32_t DecFinalWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (uint32_t{kT.InvSBox[B0(a)]} << 24) | (uint32_t{kT.InvSBox[B1(b)]} << 16) |
         (uint32_t{kT.InvSBox[B2(c)]} << 8) | uint32_t{kT.InvSBox[B3(d)]};
}

DSRAES_INLINE State DecFinal(State s) {
  return {DecFinalWord(s.w0, s.w3, s.w2, s.w1), DecFinalWord(s.w1, s.w0, s.w3, s.w2),
          DecFinalWord(s.w2, s.w1, s.w0, s.w3), DecFinalWord(s.w3, s.w2, s.w1, s.w0)};
}

// InvMixColumns of one round key (four column words) at once, without tables: the inverse
// polynomial is the forward one times 04 x^2 + 05, so InvMixColumns(a) = MixColumns(a ^ 4 (a ^ a
// rotated by two bytes)). Doubling in GF(2^8) uses shifts only (the reduction 0x1B is bits 4, 3,
// 1 and 0), so the vector operations map onto plain SSE2.
using Words4 = uint32_t __attribute__((vector_size(16)));

DSRAES_INLINE Words4 XTime4(Words4 x) {
  const Words4 hi = x & 0x80808080;
  return ((x ^ hi) << 1) ^ (hi >> 3) ^ (hi >> 4) ^ (hi >> 6) ^ (hi >> 7);
}

DSRAES_INLINE Words4 Rotl(Words4 x, int s) { return (x << s) | (x >> (32 - s)); }

// MixColumns of each column word: b_i = 2 a_i ^ 3 a_(i+1) ^ a_(i+2) ^ a_(i+3).
DSRAES_INLINE Words4 MixColumns(Words4 x) {
  const Words4 r = Rotl(x, 8);
  return XTime4(x ^ r) ^ r ^ Rotl(x, 16) ^ Rotl(x, 24);
}

DSRAES_INLINE Words4 InvMixColumns(Words4 x) { return MixColumns(x ^ XTime4(XTime4(x ^ Rotl(x, 16)))); }

// ---------------------------------------------------------------------------------------------
// Whole blocks, unrolled over the rounds of each key length
// ---------------------------------------------------------------------------------------------

// One round either way: SubBytes, ShiftRows, MixColumns and AddRoundKey, or their inverses; the
// final round without MixColumns.
template <bool Decrypt>
DSRAES_INLINE State Round(State s, const uint32_t* k) {
  if constexpr (Decrypt)
    return DecRound(s, k);
  else
    return EncRound(s, k);
}

template <bool Decrypt>
DSRAES_INLINE State FinalRound(State s, const uint32_t* k) {
  if constexpr (Decrypt)
    return Xor(DecFinal(s), k);
  else
    return EncFinal(s, k);
}

// L independent blocks round by round: one block's rounds are a chain of dependent table loads,
// and a second block fills the wait.
template <int Nr, int L, bool Decrypt>
DSRAES_INLINE void Lanes(State* s, const uint32_t* k) {
#pragma GCC unroll 4
  for (int j = 0; j < L; ++j) s[j] = Xor(s[j], k);
#pragma GCC unroll 14
  for (int r = 1; r < Nr; ++r) {
#pragma GCC unroll 4
    for (int j = 0; j < L; ++j) s[j] = Round<Decrypt>(s[j], k + 4 * r);
  }
#pragma GCC unroll 4
  for (int j = 0; j < L; ++j) s[j] = FinalRound<Decrypt>(s[j], k + 4 * Nr);
}

// ---------------------------------------------------------------------------------------------
// Key schedule
// ---------------------------------------------------------------------------------------------

// The key expansion for Nk key words. A pass makes Nk words (a 256-bit key: two groups of four,
// each with its own substitution); new word j of a group is the xor of the group's old words 0..j
// and the group's substituted word t. The words are kept as v ^ t with t pending, and t as its
// four bytes: the next substitution then reads bytes of v (free of t, for an even group size)
// xor bytes of t, so only one table load and one xor per substitution lie on the chain from pass
// to pass.
template <int Nk>
void ExpandEncryptKey(const uint8_t* key, uint32_t* ek) {
  constexpr int kWords = 4 * (Nk + 7);
  constexpr int kGroup = Nk == 8 ? 4 : Nk;
  constexpr int kGroups = Nk / kGroup;
  uint32_t v[Nk];
  for (int j = 0; j < Nk; ++j) ek[j] = v[j] = LoadBE(key + 4 * j);
  uint32_t t[kGroups] = {};      // each group's pending substituted word
  uint32_t tb[kGroups][4] = {};  // and its bytes, the top one first
  for (int i = Nk, r = 0;; ++r) {
    for (int g = 0; g < kGroups; ++g) {
      // The word substituted is the last one made: the previous group's last word.
      const int pg = g == 0 ? kGroups - 1 : g - 1;
      const uint32_t last = v[kGroup * pg + kGroup - 1];
      const uint32_t b0 = B0(last) ^ tb[pg][0], b1 = B1(last) ^ tb[pg][1], b2 = B2(last) ^ tb[pg][2],
                     b3 = B3(last) ^ tb[pg][3];
      uint32_t n[4];
      if (g == 0) {  // SubWord(RotWord(w)) ^ Rcon
        n[0] = kT.SBox[b1] ^ (kRcon[r] >> 24);
        n[1] = kT.SBox[b2];
        n[2] = kT.SBox[b3];
        n[3] = kT.SBox[b0];
      } else {  // SubWord(w)
        n[0] = kT.SBox[b0];
        n[1] = kT.SBox[b1];
        n[2] = kT.SBox[b2];
        n[3] = kT.SBox[b3];
      }
      uint32_t* w = v + kGroup * g;
      uint32_t p = 0;
      for (int j = 0; j < kGroup; ++j) {
        p ^= w[j];
        w[j] = (j % 2 == 0) ? p ^ t[g] : p;  // the old t cancels where it appears an even number of times
      }
      t[g] = (n[0] << 24) | (n[1] << 16) | (n[2] << 8) | n[3];
      for (int k = 0; k < 4; ++k) tb[g][k] = n[k];
      for (int j = 0; j < kGroup; ++j) {
        ek[i++] = w[j] ^ t[g];
        if (i == kWords) return;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The core: each operation for Nr rounds (see dsrAESDispatch.h)
// ---------------------------------------------------------------------------------------------

constexpr int kLanes = 2;  // more lanes spill the state out of the registers

struct TTableCore {
  template <int Nr>
  static void ExpandKey(const uint8_t* key, uint32_t* ek) {
    ExpandEncryptKey<Nr - 6>(key, ek);
  }

  // The equivalent inverse cipher's round keys: the encryption round keys in reverse order, the
  // inner ones through InvMixColumns.
  template <int Nr>
  static void InvertKey(const uint32_t* ek, uint32_t* dk) {
    std::memcpy(dk, ek + 4 * Nr, 16);
    std::memcpy(dk + 4 * Nr, ek, 16);
    for (int r = 1; r < Nr; ++r) {
      Words4 x;
      std::memcpy(&x, ek + 4 * (Nr - r), 16);
      x = InvMixColumns(x);
      std::memcpy(dk + 4 * r, &x, 16);
    }
  }

  template <int Nr, bool Decrypt>
  static void ECB(const uint32_t* k, const uint8_t* src, uint8_t* dst, size_t blocks) {
    for (; blocks >= kLanes; blocks -= kLanes, src += 16 * kLanes, dst += 16 * kLanes) {
      State s[kLanes];
#pragma GCC unroll 4
      for (int j = 0; j < kLanes; ++j) s[j] = Load(src + 16 * j);
      Lanes<Nr, kLanes, Decrypt>(s, k);
#pragma GCC unroll 4
      for (int j = 0; j < kLanes; ++j) Store(dst + 16 * j, s[j]);
    }
    for (; blocks > 0; --blocks, src += 16, dst += 16) {
      State s = Load(src);
      Lanes<Nr, 1, Decrypt>(&s, k);
      Store(dst, s);
    }
  }

  template <int Nr>
  static void EncryptCBC(const uint32_t* k, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* chain) {
    State c = Load(chain);
    for (size_t i = 0; i < blocks; ++i, src += 16, dst += 16) {
      c = Xor(Load(src), c);
      Lanes<Nr, 1, false>(&c, k);
      Store(dst, c);
    }
    Store(chain, c);
  }

  template <int Nr>
  static void DecryptCBC(const uint32_t* k, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* chain) {
    State c = Load(chain);
    for (; blocks >= kLanes; blocks -= kLanes, src += 16 * kLanes, dst += 16 * kLanes) {
      State in[kLanes], s[kLanes];
#pragma GCC unroll 4
      for (int j = 0; j < kLanes; ++j) s[j] = in[j] = Load(src + 16 * j);  // read before dst is written
      Lanes<Nr, kLanes, true>(s, k);
      Store(dst, Xor(s[0], c));
#pragma GCC unroll 4
      for (int j = 1; j < kLanes; ++j) Store(dst + 16 * j, Xor(s[j], in[j - 1]));
      c = in[kLanes - 1];
    }
    for (; blocks > 0; --blocks, src += 16, dst += 16) {
      const State in = Load(src);
      State s = in;
      Lanes<Nr, 1, true>(&s, k);
      Store(dst, Xor(s, c));
      c = in;
    }
    Store(chain, c);
  }
};

#undef B0
#undef B1
#undef B2
#undef B3
#undef DSRAES_INLINE

}  // namespace

constexpr TCore kTableCore = dispatch::MakeCore<TTableCore>();

void EncryptRounds(const uint32_t* ek, int nr, uint8_t* block, int rounds) {
  State s = Xor(Load(block), ek);
  const int full = rounds < nr - 1 ? rounds : nr - 1;
  for (int r = 1; r <= full; ++r) s = EncRound(s, ek + 4 * r);
  if (rounds == nr) s = EncFinal(s, ek + 4 * nr);
  Store(block, s);
}

void DecryptRounds(const uint32_t* dk, int nr, uint8_t* block, int rounds) {
  State s = Xor(Load(block), dk);
  const int full = (rounds < nr ? rounds : nr) - 1;
  for (int r = 1; r <= full; ++r) s = DecRound(s, dk + 4 * r);
  s = DecFinal(s);
  if (rounds == nr) s = Xor(s, dk + 4 * nr);
  Store(block, s);
}

}  // namespace dsraes

}  // namespace vlmx
