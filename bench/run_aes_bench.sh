#!/bin/sh
# Runs the AES benchmark once per OpenSSL implementation path. OpenSSL reads OPENSSL_ia32cap
# once, when the library starts, so each path needs its own process.
#
#   bench/run_aes_bench.sh [BENCH_BINARY] [benchmark options...]
#
# BENCH_BINARY defaults to build/release/bench/bench_aes. Our own figures do not depend on the
# variable, so they are measured in the first run only; the later runs repeat the OpenSSL ones.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/release/bench/bench_aes}
[ $# -gt 0 ] && shift
if [ ! -x "$bin" ]; then
  echo "no benchmark binary at $bin (configure with -DVLMX_BENCH=ON and build bench_aes)" >&2
  exit 1
fi

# AES-NI and SSSE3 masked (and PCLMULQDQ): the table-driven assembly.
echo "=== OpenSSL path: table-driven (OPENSSL_ia32cap=~0x200020200000000) ==="
OPENSSL_ia32cap="~0x200020200000000" "$bin" "$@"
echo
# AES-NI masked: the SSSE3 vector-permute code (and the bit-sliced CBC decryption).
echo "=== OpenSSL path: SSSE3 vector-permute (OPENSSL_ia32cap=~0x200000200000000) ==="
OPENSSL_ia32cap="~0x200000200000000" "$bin" --benchmark_filter='openssl' "$@"
echo
# Every feature the CPU has; an empty value would mask them all, so the variable is unset.
echo "=== OpenSSL path: AES-NI (OPENSSL_ia32cap unset) ==="
(unset OPENSSL_ia32cap; "$bin" --benchmark_filter='openssl' "$@")
