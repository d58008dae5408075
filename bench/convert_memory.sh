#!/usr/bin/env bash
# The peak memory of `vlmxstore convert` as a whole process, beside the size of the document it
# reads plus the size of the tree that document makes: the ordinary generated documents of about
# 10 MB and 100 MB (1,000 and 10,000 sections of 100 keys), converted from one file to another.
# Target: the peak at most 3x (document + tree).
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
printf '%-10s %12s %10s %14s %12s\n' document "input MB" "tree MB" "peak RSS MB" "peak/(in+tree)"
for sections in 1000 10000; do
  sizes=$("$writer" --write-document "$sections" "$scratch/in.xml")
  input=$(awk '/^document_bytes/ { print $2 }' <<<"$sizes")
  tree=$(awk '/^tree_bytes/ { print $2 }' <<<"$sizes")
  kb=$("$peak" "$store" convert "$scratch/in.xml" "$scratch/out.xml" | awk '/^peak_rss_kb/ { print $2 }')
  cmp -s "$scratch/in.xml" "$scratch/out.xml" || { echo "convert_memory.sh: the converted document differs" >&2; exit 1; }
  ratio=$(awk -v p="$kb" -v i="$input" -v t="$tree" 'BEGIN { printf "%.2f", p * 1024 / (i + t) }')
  printf '%-10s %12s %10s %14s %12s\n' "$sections" "$(mb "$input")" "$(mb "$tree")" "$(mb $((kb * 1024)))" "$ratio"
  rm -f "$scratch/in.xml" "$scratch/out.xml"
done
