// dsrAESDispatch: a core's TCore made from its code for each round count.
//
// A core is written as a class C of static member templates over the round count Nr (10, 12 or
// 14), each with the arguments of its TCore call less the round count (ECB serves both ways):
//
//    template <int Nr> static void ExpandKey(const uint8_t* key, uint32_t* ek);
//    template <int Nr> static void InvertKey(const uint32_t* ek, uint32_t* dk);
//    template <int Nr, bool Decrypt> static void ECB(const uint32_t* rk, const uint8_t* src,
//                                                    uint8_t* dst, size_t blocks);
//    template <int Nr> static void EncryptCBC(const uint32_t* ek, const uint8_t* src, uint8_t* dst,
//                                             size_t blocks, uint8_t* chain);  // and DecryptCBC
//
// MakeCore<C>() is its TCore: each call picks the instance for the round count it is given (or,
// for ExpandKey, for the key length: 16 bytes 10 rounds, 24 bytes 12, anything else 14), so the
// choice is written here once for every core. Internal to the cores' sources.
#pragma once

#include <type_traits>

#include "crypto/dsrAESCore.h"

namespace vlmx {

namespace dsraes::dispatch {

// f(std::integral_constant<int, nr>), nr taken as 14 unless it is 10 or 12.
template <class F>
[[gnu::always_inline]] inline void WithRounds(int nr, F&& f) {
  switch (nr) {
    case 10:
      return f(std::integral_constant<int, 10>{});
    case 12:
      return f(std::integral_constant<int, 12>{});
    default:
      return f(std::integral_constant<int, 14>{});
  }
}

template <class C>
constexpr TCore MakeCore() {
  return TCore{
      [](const uint8_t* key, int keyBytes, uint32_t* ek) {
        // By the key length itself, each branch returning its constant: the schedule is built as
        // fast as by a direct call (a round count kept across it costs a register).
        switch (keyBytes) {
          case 16:
            C::template ExpandKey<10>(key, ek);
            return 10;
          case 24:
            C::template ExpandKey<12>(key, ek);
            return 12;
          default:
            C::template ExpandKey<14>(key, ek);
            return 14;
        }
      },
      [](const uint32_t* ek, int nr, uint32_t* dk) {
        WithRounds(nr, [&](auto n) { C::template InvertKey<decltype(n)::value>(ek, dk); });
      },
      [](const uint32_t* ek, int nr, const uint8_t* src, uint8_t* dst, size_t blocks) {
        WithRounds(nr, [&](auto n) { C::template ECB<decltype(n)::value, false>(ek, src, dst, blocks); });
      },
      [](const uint32_t* dk, int nr, const uint8_t* src, uint8_t* dst, size_t blocks) {
        WithRounds(nr, [&](auto n) { C::template ECB<decltype(n)::value, true>(dk, src, dst, blocks); });
      },
      [](const uint32_t* ek, int nr, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* chain) {
        WithRounds(nr,
                   [&](auto n) { C::template EncryptCBC<decltype(n)::value>(ek, src, dst, blocks, chain); });
      },
      [](const uint32_t* dk, int nr, const uint8_t* src, uint8_t* dst, size_t blocks, uint8_t* chain) {
        WithRounds(nr,
                   [&](auto n) { C::template DecryptCBC<decltype(n)::value>(dk, src, dst, blocks, chain); });
      },
  };
}

}  // namespace dsraes::dispatch

}  // namespace vlmx
