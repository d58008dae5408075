#!/usr/bin/env bash
# The peak memory of `vlmxstore convert` as a whole process, beside the size of the document it
# reads plus the size of the tree that document makes: the ordinary generated documents of about
# 10 MB and 100 MB (1,000 and 10,000 sections of 100 keys), converted from one file to another.
# Target: the peak at most 3x (document + tree). Beside it, the processor time of the whole
# process and the document's megabytes per second of it: a cold process, start to end, whose
# figure for the 100 MB document should be within 20% of the 10 MB one.
#
#   bench/convert_memory.sh [BUILD_DIR]     (default build/release)
# Needs the targets vlmxstore, bench_xml and peak_rss built in BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
store=$build/apps/vlmxstore/vlmxstore
writer=$build/bench/bench_xml
peak=$build/bench/peak_rss
for f in "$store" "$writer" "$peak"; do
  [ -x "$f" ] || { echo "convert_memory.sh: missing $f (build it first)" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1000000 }'; }
printf '%-10s %12s %10s %14s %15s %8s %8s\n' document "input MB" "tree MB" "peak RSS MB" "peak/(in+tree)" "cpu s" "MB/s"
for sections in 1000 10000; do
  sizes=$("$writer" --write-document "$sections" "$scratch/in.xml")
  input=$(awk '/^document_bytes/ { print $2 }' <<<"$sizes")
  tree=$(awk '/^tree_bytes/ { print $2 }' <<<"$sizes")
  measured=$("$peak" "$store" convert "$scratch/in.xml" "$scratch/out.xml")
  kb=$(awk '/^peak_rss_kb/ { print $2 }' <<<"$measured")
  cpu=$(awk '/^cpu_seconds/ { print $2 }' <<<"$measured")
  cmp -s "$scratch/in.xml" "$scratch/out.xml" || { echo "convert_memory.sh: the converted document differs" >&2; exit 1; }
  ratio=$(awk -v p="$kb" -v i="$input" -v t="$tree" 'BEGIN { printf "%.2f", p * 1024 / (i + t) }')
  rate=$(awk -v i="$input" -v c="$cpu" 'BEGIN { printf "%.0f", i / 1000000 / c }')
  printf '%-10s %12s %10s %14s %15s %8s %8s\n' "$sections" "$(mb "$input")" "$(mb "$tree")" "$(mb $((kb * 1024)))" "$ratio" "$cpu" "$rate"
  rm -f "$scratch/in.xml" "$scratch/out.xml"
done
