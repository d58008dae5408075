# Shared by the scripts that time whole processes beside an anchor (programs.sh, dump_stream.sh,
# large_hive.sh); sourced, with $runs set to the number of runs of each.

usec() { local t=${EPOCHREALTIME/[.,]/}; echo "${t#0}"; }
# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pair NAME TARGET PREPARE_A CMD_A -- CMD_B: times A and B in turn (A B A B ...), each run alone
# (bash's EPOCHREALTIME, no extra process); PREPARE_A runs untimed before A. Prints the medians
# of both and the median of the pairwise ratios A / B.
pair() {
  local name=$1 target=$2 prepare=$3
  shift 3
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local ta=() tb=() ratios=() t0 t1 status
  eval "$prepare"
  "${a[@]}" >/dev/null 2>&1 || true  # warm-up: the files in the page cache
  "${b[@]}" >/dev/null 2>&1
  for _ in $(seq "$runs"); do
    eval "$prepare"
    t0=$(usec); status=0; "${a[@]}" >/dev/null 2>&1 || status=$?; t1=$(usec)
    [ "$status" -eq 0 ] || { echo "${0##*/}: ${a[0]##*/} ended with status $status" >&2; exit 1; }
    ta+=($((t1 - t0)))
    t0=$(usec); "${b[@]}" >/dev/null; t1=$(usec)
    tb+=($((t1 - t0)))
    ratios+=("$(awk -v x="${ta[-1]}" -v y="$((t1 - t0))" 'BEGIN { printf "%.4f", x / y }')")
  done
  local ma mb mr
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  printf '%-44s %9.2f ms  %s %7.2f ms  ratio %5.2f  (target <= %s)\n' "$name" "$(awk -v v="$ma" 'BEGIN{print v/1000}')" \
    "${b[0]##*/}" "$(awk -v v="$mb" 'BEGIN{print v/1000}')" "$mr" "$target"
}
