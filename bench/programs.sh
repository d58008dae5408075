#!/usr/bin/env bash
# The two programs' wall time as whole processes, each beside a `cp` of the file it works on,
# run in turn (A B A B ...) in one run; each run is timed alone (bash's EPOCHREALTIME, no extra
# process), and the medians over the runs and the median of the pairwise ratios are printed.
#
#   1. vlmxtemplateupdate converting samples/plain-template.xml with an empty registry directory,
#      beside `cp` of the template (target: at most 1.5x);
#   2. the same with the generated 5 MB user.reg in the registry directory (the registry
#      benchmark's generator, with the settings encrypted under vellumix3 as the product keeps
#      them), beside `cp` of that hive (target: at most 2x);
#   3. one vlmxregupdater run on that hive (put back before each run, outside the timing: every
#      run converts and writes), beside the same `cp` (target: at most 3x).
#
#   bench/programs.sh [BUILD_DIR [RUNS]]     (default build/release, 21 runs of each)
# Needs the targets vlmxtemplateupdate, vlmxregupdater and bench_registry built in BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
runs=${2:-21}
updater=$build/apps/templateup/vlmxtemplateupdate
converter=$build/apps/regupdate/vlmxregupdater
generator=$build/bench/bench_registry
for f in "$updater" "$converter" "$generator"; do
  [ -x "$f" ] || { echo "programs.sh: missing $f (build it first)" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/../samples/plain-template.xml" "$scratch/plain.xml"
mkdir -p "$scratch/empty"
"$generator" --write-hive "$scratch/hive"
cp "$scratch/hive/user.reg" "$scratch/pristine.reg"
mkdir -p "$scratch/conv"

. "$here/timing.sh"

echo "median of $runs runs each, wall time per process"
pair "vlmxtemplateupdate, empty registry" 1.5 ":" \
  "$updater" --registry "$scratch/empty" "$scratch/plain.xml" -- cp "$scratch/plain.xml" "$scratch/copy.bts"
pair "vlmxtemplateupdate, 5 MB user.reg" 2 ":" \
  "$updater" --registry "$scratch/hive" "$scratch/plain.xml" -- cp "$scratch/hive/user.reg" "$scratch/copy.reg"
pair "vlmxregupdater, 5 MB user.reg" 3 'cp "$scratch/pristine.reg" "$scratch/conv/user.reg"' \
  "$converter" --registry "$scratch/conv" -- cp "$scratch/hive/user.reg" "$scratch/copy.reg"
[ -z "$(ls -A "$scratch/empty")" ] || { echo "programs.sh: the empty registry directory was written" >&2; exit 1; }
cmp -s "$scratch/hive/user.reg" "$scratch/pristine.reg" || { echo "programs.sh: the updater changed the hive" >&2; exit 1; }
