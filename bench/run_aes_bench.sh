#!/bin/sh
# Runs the AES benchmark once per OpenSSL implementation path. OpenSSL reads OPENSSL_ia32cap
# once, when the library starts, so each path needs its own process. Each process measures our
# figures beside the anchor they are held against:
#   table-driven and SSSE3 runs   our table path ("AES/ours-table")
#   AES-NI run                    our default path ("AES/ours": AES-NI where the CPU has it)
# and the summary at the end gives each of ours as a ratio to OpenSSL in the same process
# (OpenSSL's CPU time / ours: above 1 means ours is faster).
#
#   bench/run_aes_bench.sh [BENCH_BINARY] [benchmark options...]
#
# BENCH_BINARY defaults to build/release/bench/bench_aes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/release/bench/bench_aes}
[ $# -gt 0 ] && shift
if [ ! -x "$bin" ]; then
  echo "no benchmark binary at $bin (configure with -DVLMX_BENCH=ON and build bench_aes)" >&2
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run NAME CAP FILTER: one process; CAP empty leaves OPENSSL_ia32cap unset (an empty value would
# mask every feature).
run() {
  name=$1 cap=$2 filter=$3
  shift 3
  echo "=== OpenSSL path: $name (OPENSSL_ia32cap=${cap:-unset}) ==="
  if [ -n "$cap" ]; then
    OPENSSL_ia32cap="$cap" "$bin" --benchmark_filter="$filter" --benchmark_time_unit=ns \
      --benchmark_out="$out/$name.csv" --benchmark_out_format=csv "$@"
  else
    (unset OPENSSL_ia32cap; "$bin" --benchmark_filter="$filter" --benchmark_time_unit=ns \
      --benchmark_out="$out/$name.csv" --benchmark_out_format=csv "$@")
  fi
  echo
}

# AES-NI, SSSE3 and PCLMULQDQ masked: the table-driven assembly.
run table-driven "~0x200020200000000" 'ours-table|openssl' "$@"
# AES-NI masked: the SSSE3 vector-permute code (and the bit-sliced CBC decryption).
run ssse3 "~0x200000200000000" 'ours-table|openssl' "$@"
# Every feature the CPU has.
run aes-ni "" '/ours/|openssl' "$@"

# Ratios: each "ours" or "ours-table" figure against the "openssl" one of the same name in the
# same process, by CPU time.
echo "=== Ratios (OpenSSL CPU time / ours; same process) ==="
for path in table-driven ssse3 aes-ni; do
  awk -F, -v path="$path" '
    /^"/ {
      name = $1; gsub(/"/, "", name)
      n = split(name, part, "/")
      who = part[2]; key = name; sub("/" who "/", "/", key)
      if (who == "openssl") anchor[key] = $4; else if (who ~ /^ours/) ours[key "," who] = $4
    }
    END {
      for (kw in ours) {
        split(kw, p, ",")
        if ((p[1] in anchor) && ours[kw] > 0)
          printf "%-13s %-30s %-11s %6.2fx\n", path, p[1], p[2], anchor[p[1]] / ours[kw]
      }
    }' "$out/$path.csv" | sort -k2,3
done
