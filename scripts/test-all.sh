#!/usr/bin/env bash
# The project's test command: installs what is missing, then runs
#   0. the formatting check: every tracked .cpp and .h as clang-format lays it out,
#   1. the native suite (release build, benchmarks compiled but not run),
#   2. the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the Windows build (mingw-w64, static) with its suite under Wine, and the template updater's
#      window under Wine on a virtual X server (tests/gui/updater_window.sh),
#   4. the packages (scripts/check-package.sh): the release build installed to a scratch prefix
#      and a consumer project built against it, the manual pages rendered, the Debian packages
#      and the Windows zip made by cpack and checked,
#   5. the fuzz targets built with clang, each replaying its seed corpus,
#   6. the README's main job, scripts/run-sample.sh (the programs on the shipped samples), checked
#      for the two ".bts" files it prints,
#   7. the libraries cross-compiled for aarch64 (Debian's cross compiler; the AES-NI core is
#      x86-64 code and is left out there), their suites run under qemu-aarch64.
# Every stage runs even when an earlier one failed; the exit status is non-zero when any failed.
# Usage: scripts/test-all.sh [format|native|asan|windows|package|fuzz|sample|aarch64]...   (default: all eight)
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test || { echo "dependency installation failed" >&2; exit 1; }

jobs=$(nproc 2>/dev/null || echo 2)
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(format native asan windows package fuzz sample aarch64)
failed=()

run_stage() {
  local name=$1; shift
  echo "=== $name ==="
  local start=$SECONDS
  if "$@"; then
    echo "=== $name: passed ($((SECONDS - start)) s) ==="
  else
    echo "=== $name: FAILED ($((SECONDS - start)) s) ===" >&2
    failed+=("$name")
  fi
}

format() {
  # The tracked files, as in a fresh clone; the layering check's fixtures are left as they are
  # (their include lines are the test).
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "format: not a git work tree: the check formats the tracked files" >&2; return 1; }
  clang-format --version &&
    git ls-files -z '*.cpp' '*.h' ':!tests/data/layering' | xargs -0 -r clang-format --dry-run --Werror
}

native() {
  cmake --preset release >/dev/null &&
    cmake --build --preset release -j "$jobs" &&
    ctest --preset release -j "$jobs"
}

asan() {
  cmake --preset asan >/dev/null &&
    cmake --build --preset asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --preset asan -j "$jobs"
}

windows() (
  # A subshell: the Wine environment below stays inside this stage.
  cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" || return 1
  local prefix status
  prefix=$(mktemp -d /tmp/vlmx-wine.XXXXXX)
  # Wine takes the user's regional settings from the locale; the suite expects the en-US ones.
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  wineboot -i >/dev/null 2>&1
  wineserver -p
  ctest --preset windows -j "$jobs"
  status=$?
  # The template updater's real window on a virtual X server (screenshots in build/artefacts/).
  bash tests/gui/updater_window.sh build/windows || status=1
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$prefix"
  return $status
)

package() {
  bash scripts/check-package.sh
}

fuzz() {
  cmake --preset fuzz >/dev/null &&
    cmake --build --preset fuzz -j "$jobs" &&
    (cd build/fuzz && ctest -j "$jobs" --output-on-failure)
}

sample() {
  local printed
  printed=$(bash scripts/run-sample.sh) || return 1
  printf '%s\n' "$printed" | tail -n 4
  grep -q '^<DOCUMENT><vellumix3>$' <<<"$printed" &&
    [ "$(grep -c '^--- .*\.bts' <<<"$printed")" -eq 2 ] &&
    grep -q 'New Profile Template File Saved as encrypted-template.bts' <<<"$printed"
}

# The libraries and their suites built for aarch64, the suites run under qemu-aarch64 (the
# programs' suites start the programs, which only an emulator registered with the kernel runs).
aarch64() {
  cmake --preset aarch64 >/dev/null &&
    cmake --build --preset aarch64 -j "$jobs" &&
    ctest --preset aarch64 -j "$jobs"
}

for stage in "${stages[@]}"; do
  case $stage in
    format|native|asan|windows|package|fuzz|sample|aarch64) run_stage "$stage" "$stage" ;;
    *) echo "unknown stage: $stage (format, native, asan, windows, package, fuzz, sample, aarch64)" >&2; exit 2 ;;
  esac
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED stages: ${failed[*]}" >&2
  exit 1
fi
echo "All stages passed."
