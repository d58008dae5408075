#!/usr/bin/env bash
# Installs the Debian packages a profile needs, skipping those already present, then proves the
# list complete: every command the scripts and the build call for that profile must exist and come
# from a listed package (or one a listed package depends on). Needs root (or sudo) to install.
#
# Usage: scripts/install-deps.sh [main|test]
#   main  building and running the programs (scripts/run-sample.sh)
#   test  everything the test command needs: the formatting check, sanitizers, the Windows cross
#         build and Wine, the aarch64 cross build (Debian's cross compiler, the arm64 libraries
#         beside the native ones, qemu-user to run its tests), the fuzzers, the benchmarks'
#         anchors, Xvfb for the window test, the packaging tools (Debian packages, their
#         dependencies and lintian, manual pages, the Windows zip), jq for the JSON output's test
#         (scripts/test-all.sh)
set -euo pipefail

profile=${1:-test}

# package list and the commands each profile's scripts call, per profile
main_packages=(cmake ninja-build g++ gcc pkg-config libicu-dev)
main_commands=(cmake ctest ninja c++ g++ gcc cc pkg-config)

test_packages=(
  "${main_packages[@]}"
  git clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  g++-aarch64-linux-gnu libicu-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 qemu-user
  clang-14 libclang-rt-14-dev
  libssl-dev libpugixml-dev liblz4-dev libxml2-utils
  xvfb xauth imagemagick x11-utils xdotool
  dpkg-dev file groff-base man-db unzip lintian
  jq
)
test_commands=(
  "${main_commands[@]}"
  git clang-format
  x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump
  wine wineboot wineserver
  aarch64-linux-gnu-g++ aarch64-linux-gnu-gcc qemu-aarch64
  clang-14 clang++-14
  xvfb-run Xvfb import /usr/bin/convert xwininfo xdotool
  dpkg-deb dpkg-shlibdeps file groff man unzip lintian
  jq
  xmllint
)

case $profile in
  main) packages=("${main_packages[@]}"); commands=("${main_commands[@]}") ;;
  test) packages=("${test_packages[@]}"); commands=("${test_commands[@]}") ;;
  *) echo "install-deps: unknown profile '$profile' (main or test)" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  # Packages of another architecture (name:arch) need it known to dpkg before the update.
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qxF "$arch"; then
      "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
    fi
  done
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The proof: the listed packages and everything they depend on, then each command's owner.
known=$( {
  printf '%s\n' "${packages[@]}"
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${packages[@]}" 2>/dev/null |
    sed -nE 's/^ *(Pre)?Depends: <?([^ >:]+).*/\2/p; s/^([a-z0-9][^ :]*)$/\1/p'
} | sort -u)

owner() { { dpkg -S "$1" 2>/dev/null || true; } | head -n 1 | cut -d: -f1 | cut -d, -f1; }

problems=()
for cmd in "${commands[@]}"; do
  path=$(command -v "$cmd" 2>/dev/null) || { problems+=("'$cmd' is not installed"); continue; }
  resolved=$(readlink -f "$path")
  ok=
  for candidate in "$path" "$resolved"; do
    pkg=$(owner "$candidate")
    if [ -n "$pkg" ] && grep -qxF -- "$pkg" <<<"$known"; then ok=1; break; fi
  done
  if [ -z "$ok" ]; then
    pkg=$(owner "$resolved"); [ -n "$pkg" ] || pkg=$(owner "$path")
    problems+=("'$cmd' ($resolved) comes from ${pkg:-no package}, which scripts/install-deps.sh does not list")
  fi
done
if [ ${#problems[@]} -ne 0 ]; then
  echo "install-deps ($profile): the package list is incomplete:" >&2
  printf '  %s\n' "${problems[@]}" >&2
  exit 1
fi
