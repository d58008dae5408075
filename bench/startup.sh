#!/usr/bin/env bash
# Start-up cost of the programs: `vlmxstore dump samples/plain-template.xml` (start, read a 1 KB
# template, print its tree) beside its anchor `cp samples/plain-template.xml DIR/x`, a process
# that does next to nothing with the same file. Each round times a batch of runs of one, then a
# batch of the other, then a batch of /usr/bin/true, as CPU time (user + system) per run; ratios
# are taken per round, so they hold while the machine's speed drifts, and the medians over the
# rounds are printed.
#
# The batches' CPU time includes what starting each process costs the launcher (its fork), the
# same for all three, so the plain ratio reads lower than one of the processes alone would; the
# ratio above /usr/bin/true leaves out all process start-up and compares the work beyond it.
#
#   bench/startup.sh [VLMXSTORE [ROUNDS [RUNS]]]
#
# VLMXSTORE defaults to build/release/apps/vlmxstore/vlmxstore, ROUNDS to 15, RUNS (per batch)
# to 20. Needs bash, coreutils, findutils and awk only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
store=${1:-$here/../build/release/apps/vlmxstore/vlmxstore}
rounds=${2:-15}
runs=${3:-20}
sample=$here/../samples/plain-template.xml
if [ ! -x "$store" ]; then
  echo "no vlmxstore at $store (build the target vlmxstore)" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

TIMEFORMAT='%3U %3S'
# CPU seconds of a batch: the user and system time of the batch's processes, summed. xargs starts
# them: forking a small process costs far less than forking this shell, which would count too.
batch_cpu() {
  local t
  t=$( { time { seq "$runs" | xargs -I{} "$@" >/dev/null; }; } 2>&1)
  awk -v t="$t" 'BEGIN { split(t, f, " "); printf "%.6f\n", f[1] + f[2] }'
}

"$store" dump "$sample" >/dev/null  # warm-up: the files in the page cache
cp "$sample" "$scratch/x"
results=$scratch/results
for ((r = 0; r < rounds; r++)); do
  a=$(batch_cpu "$store" dump "$sample")
  b=$(batch_cpu cp "$sample" "$scratch/x")
  t=$(batch_cpu /usr/bin/true)
  echo "$a $b $t" >>"$results"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
per_run_ms() { awk -v n="$runs" '{ printf "%.3f\n", $1 * 1000 / n }'; }
column_ms() { awk -v c="$1" '{ print $c }' "$results" | median | per_run_ms; }
ratio=$(awk '$2 > 0 { printf "%.4f\n", $1 / $2 }' "$results" | median)
beyond=$(awk '$2 > $3 { printf "%.4f\n", ($1 - $3) / ($2 - $3) }' "$results" | median)
echo "rounds: $rounds of $runs runs each; CPU time (user + system) per run, median over rounds"
echo "vlmxstore dump plain-template.xml  $(column_ms 1) ms"
echo "cp plain-template.xml (anchor)     $(column_ms 2) ms"
echo "/usr/bin/true                      $(column_ms 3) ms"
echo "ratio vlmxstore / cp               $ratio"
echo "ratio above /usr/bin/true          ${beyond:-n/a}"
