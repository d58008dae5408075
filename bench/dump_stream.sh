#!/usr/bin/env bash
# `vlmxstore dump` of the ordinary generated 10 MB document (1,000 sections of 100 keys) as a
# whole process, beside its anchor `xmllint --noout --stream` of the same file (a streaming
# reader that checks the document and prints nothing), run in turn in one run; the medians of
# their wall times and the median of the pairwise ratios (target: at most 1.2x). The dump's
# output goes to /dev/null.
#
#   bench/dump_stream.sh [BUILD_DIR [RUNS]]     (default build/release, 21 runs of each)
# Needs the targets vlmxstore and bench_xml built in BUILD_DIR, and xmllint (libxml2-utils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
runs=${2:-21}
store=$build/apps/vlmxstore/vlmxstore
writer=$build/bench/bench_xml
for f in "$store" "$writer"; do
  [ -x "$f" ] || { echo "dump_stream.sh: missing $f (build it first)" >&2; exit 1; }
done
command -v xmllint >/dev/null || { echo "dump_stream.sh: xmllint is not installed (libxml2-utils)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$writer" --write-document 1000 "$scratch/doc.xml" >/dev/null
xmllint --noout --stream "$scratch/doc.xml" || { echo "dump_stream.sh: xmllint rejects the document" >&2; exit 1; }
. "$here/timing.sh"

echo "median of $runs runs each, wall time per process, $(stat -c %s "$scratch/doc.xml") bytes"
pair "vlmxstore dump, 10 MB document" 1.2 ":" \
  "$store" dump "$scratch/doc.xml" -- xmllint --noout --stream "$scratch/doc.xml"
