#!/usr/bin/env bash
# The programs on a generated 50 MB user.reg (the registry benchmark's generator, the settings
# encrypted under vellumix3 as the product keeps them):
#   1. one vlmxregupdater run on that hive (put back before each run, outside the timing: every
#      run converts and writes), beside `cp` of the hive, run in turn (target: at most 3x);
#   2. the peak memory of `vlmxstore reg-export` of HKEY_CURRENT_USER\Software into a .reg file
#      and of `vlmxstore reg-import` of that file into an empty registry folder, beside the
#      hive's size (target: at most 3x).
#
#   bench/large_hive.sh [BUILD_DIR [RUNS]]     (default build/release, 11 runs of each)
# Needs the targets vlmxregupdater, vlmxstore, bench_registry and peak_rss built in BUILD_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
runs=${2:-11}
converter=$build/apps/regupdate/vlmxregupdater
store=$build/apps/vlmxstore/vlmxstore
generator=$build/bench/bench_registry
peak=$build/bench/peak_rss
for f in "$converter" "$store" "$generator" "$peak"; do
  [ -x "$f" ] || { echo "large_hive.sh: missing $f (build it first)" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$generator" --write-hive "$scratch/hive" 50
cp "$scratch/hive/user.reg" "$scratch/pristine.reg"
mkdir -p "$scratch/conv"
hive_bytes=$(stat -c %s "$scratch/pristine.reg")
. "$here/timing.sh"

echo "median of $runs runs each, wall time per process, a hive of $hive_bytes bytes"
pair "vlmxregupdater, 50 MB user.reg" 3 'cp "$scratch/pristine.reg" "$scratch/conv/user.reg"' \
  "$converter" --registry "$scratch/conv" -- cp "$scratch/pristine.reg" "$scratch/copy.reg"

# peak_kb COMMAND...: the peak resident set of the command's process in KB (it must succeed).
peak_kb() {
  local measured
  measured=$("$peak" "$@") || { echo "large_hive.sh: ${1##*/} ${2:-} failed" >&2; exit 1; }
  awk '/^peak_rss_kb/ { print $2 }' <<<"$measured"
}
export_kb=$(peak_kb "$store" reg-export --registry "$scratch/hive" 'HKEY_CURRENT_USER\Software' "$scratch/software.reg")
mkdir -p "$scratch/imported"
import_kb=$(peak_kb "$store" reg-import --registry "$scratch/imported" "$scratch/software.reg")
printf '%-44s %9s MB  ratio to the hive %5.2f  (target <= 3)\n' "vlmxstore reg-export, peak memory" \
  "$(awk -v k="$export_kb" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }')" "$(awk -v k="$export_kb" -v h="$hive_bytes" 'BEGIN { printf "%.2f", k * 1024 / h }')"
printf '%-44s %9s MB  ratio to the hive %5.2f  (target <= 3)\n' "vlmxstore reg-import, peak memory" \
  "$(awk -v k="$import_kb" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }')" "$(awk -v k="$import_kb" -v h="$hive_bytes" 'BEGIN { printf "%.2f", k * 1024 / h }')"
