#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and for test discovery. Under load, Wine now and
# then fails to start a program at all: it exits non-zero within milliseconds and prints nothing,
# before the program's main has run (a test program always prints its header first). Only that
# case is run again, at most twice, and said on standard error; any output at all, or success,
# is passed on as it is, standard output and standard error each to its own stream.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exec wine "$@"
trap 'rm -rf "$dir"' EXIT
for attempt in 1 2 3; do
  wine "$@" >"$dir/out" 2>"$dir/err"
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$dir/out" ] || [ -s "$dir/err" ] || [ "$attempt" -eq 3 ]; then
    cat "$dir/out"
    cat "$dir/err" >&2
    exit "$status"
  fi
  echo "wine-run: $1 did not start (status $status, no output); starting it again" >&2
done
