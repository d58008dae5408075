#!/usr/bin/env bash
# The packages as users get them (scripts/test-all.sh stage "package"):
#   1. the release build installed to a scratch prefix: the expected files, every symbol of the
#      installed libraries in namespace vlmx (scripts/check-namespace.sh), every installed header
#      compiling with only the installed headers, each on its own with -Wall -Wextra -Wpedantic
#      -Wshadow -Werror, and below C++20 stopping at one #error; the programs' --version;
#   2. packaging/consumer built against that prefix with find_package(vellumix), and the same
#      source built with pkg-config; both run (settings saved through vlmx::Settings as XML, plain
#      and encrypted, and to a registry key in a scratch registry folder, and read back);
#   3. the manual pages rendered without a warning (groff, and man on the installed pages);
#   4. the Debian packages made by cpack: their metadata and contents (dpkg-deb --info,
#      --contents; the programs one executable under three names, at most 45 MB installed; each
#      package's copyright file with LICENSE's text and its changelog), nothing that lintian
#      reports as an error or a warning, then unpacked into a scratch root where the programs run
#      and the consumer builds against the development package;
#   5. the Windows zip made by cpack in the windows build: its contents (unzip -l: the programs
#      and LICENSE.txt, LICENSE's copy), the programs Windows x86-64 executables that load only
#      system DLLs (file, objdump), and its vlmxstore.exe run under Wine from the unpacked zip.
# Usage: scripts/check-package.sh   (from anywhere; builds the installed targets where they are
# missing in build/release and build/windows)
set -uo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
version=$(sed -nE 's/^project\(vellumix_settings VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
programs=(vlmxstore vlmxtemplateupdate vlmxregupdater)
scratch=$(mktemp -d /tmp/vlmx-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
problems=0

fail() { echo "check-package: $*" >&2; problems=$((problems + 1)); }
step() { echo "--- $*"; }
# Whether $2 is what `$1 --version` prints: the name and version, then the copyright and licence
# lines of LICENSE.
copyright_line=$(sed -n 3p LICENSE)
version_ok() {
  [ "$(head -n 1 <<<"$2")" = "$1 $version" ] && [ "$(sed -n 2p <<<"$2")" = "$copyright_line" ] &&
    grep -q '^License MIT: ' <<<"$2" && grep -q '^There is NO WARRANTY' <<<"$2"
}
# Runs a command that must print nothing on standard error and succeed.
quiet() {
  local err
  err=$("$@" 2>&1 >/dev/null) && [ -z "$err" ] || { fail "$* reported: ${err:-an error}"; return 1; }
}

# ---- 1. Install ------------------------------------------------------------------------------
step "release build installed to a scratch prefix"
# Only what is installed is built (the native stage has built it all before, in CI).
cmake --preset release >/dev/null &&
  cmake --build --preset release -j "$jobs" --target "${programs[@]}" vlmx_manual_pages vlmx_changelog \
    vlmx_platform vlmx_framework vlmx_storage vlmx_crypto vlmx_propsaver vlmx_settings || { fail "release build failed"; exit 1; }
prefix=$scratch/prefix
cmake --install build/release --prefix "$prefix" >/dev/null || { fail "cmake --install failed"; exit 1; }

libdir=$(sed -nE 's/^CMAKE_INSTALL_LIBDIR:PATH=(.*)/\1/p' build/release/CMakeCache.txt)
expected=(
  include/vellumix/storage/core/rsStorage.h include/vellumix/storage/xml/rsXmlData.h
  include/vellumix/platform/core/Variant.h include/vellumix/framework/components/Component.h
  include/vellumix/crypto/rsAesEncryptor.h
  include/vellumix/propsaver/rsPropSaver.h include/vellumix/settings/Settings.h
  "$libdir"/cmake/vellumix/vellumixConfig.cmake "$libdir"/cmake/vellumix/vellumixConfigVersion.cmake
  "$libdir"/cmake/vellumix/vellumixTargets.cmake "$libdir"/pkgconfig/vellumix.pc
)
for p in "${programs[@]}"; do expected+=(bin/$p share/man/man1/$p.1.gz share/bash-completion/completions/$p); done
for d in vellumix-tools libvellumix-dev; do expected+=(share/doc/$d/copyright share/doc/$d/changelog.gz); done
for l in platform framework storage crypto propsaver settings; do expected+=("$libdir"/libvlmx_$l.a); done
for f in "${expected[@]}"; do [ -e "$prefix/$f" ] || fail "not installed: $f"; done
private=$(cd "$prefix" && find include -name '*_posix.h' -o -name '*_win32.h')
[ -z "$private" ] || fail "private headers installed: $private"

step "every symbol the installed libraries define is in namespace vlmx"
bash scripts/check-namespace.sh "$prefix/$libdir"/libvlmx_*.a || fail "the installed libraries define names outside namespace vlmx"

step "every installed header compiles with the installed headers alone"
(cd "$prefix/include/vellumix" && find . -name '*.h' | sort | sed 's|^\./|#include "|; s|$|"|') >"$scratch/all.cpp"
# shellcheck disable=SC2046
c++ -std=c++20 -fsyntax-only -I "$prefix/include/vellumix" $(pkg-config --cflags icu-uc) "$scratch/all.cpp" ||
  fail "the installed headers do not compile on their own"
step "each installed header compiles on its own with strict warnings; below C++20 one #error"
strict=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Werror -I "$prefix/include/vellumix")
while IFS= read -r header; do
  echo "#include \"$header\"" >"$scratch/one.cpp"
  # shellcheck disable=SC2046
  c++ "${strict[@]}" $(pkg-config --cflags icu-uc) "$scratch/one.cpp" || fail "$header does not compile on its own with strict warnings"
done < <(cd "$prefix/include/vellumix" && find . -name '*.h' | sort | sed 's|^\./||')
cmake -DCOMPILER=c++ -DINCLUDE_DIR="$prefix/include/vellumix" -DWORK_DIR="$scratch/cxx17" \
    -P cmake/CheckHeadersNeedCxx20.cmake || fail "the installed headers below C++20 do not stop at one #error"

for p in "${programs[@]}"; do
  out=$("$prefix/bin/$p" --version) && version_ok "$p" "$out" || fail "$p --version printed '$out'"
done

# ---- 2. Consumer -----------------------------------------------------------------------------
# Runs the consumer $1 in a new folder $2, with a registry folder of its own.
run_consumer() {
  mkdir -p "$2/registry" && VLMX_REGISTRY="$2/registry" "$1" "$2/settings.xml"
}
# Builds packaging/consumer against the CMake package below $1 and runs it.
consumer() {
  local against=$1 build=$2
  cmake -S packaging/consumer -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$against" >"$build.log" 2>&1 &&
    cmake --build "$build" >>"$build.log" 2>&1 || { cat "$build.log" >&2; fail "consumer build against $against failed"; return 1; }
  run_consumer "$build/roundtrip" "$build-run" || fail "consumer built against $against failed"
}
step "consumer project (find_package) against the prefix"
consumer "$prefix" "$scratch/consumer"

step "consumer source (pkg-config) against the prefix"
# shellcheck disable=SC2046
c++ -std=c++20 -O1 packaging/consumer/roundtrip.cpp -o "$scratch/roundtrip-pc" \
    $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs vellumix) &&
  run_consumer "$scratch/roundtrip-pc" "$scratch/pc-run" || fail "the pkg-config build failed"

# ---- 3. Manual pages -------------------------------------------------------------------------
step "manual pages render without warnings"
for p in "${programs[@]}"; do
  quiet groff -man -ww -z -Tutf8 "man/$p.1"
  quiet env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$p.1.gz"
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$prefix/share/man/man1/$p.1.gz" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" <<<"$page" || fail "$p.1 renders without its $section section"
  done
  for word in --registry VLMX_REGISTRY WINEPREFIX VLMX_SETTINGS_KEY XDG_DATA_HOME XDG_CONFIG_HOME user.reg wineserver; do
    grep -qF -- "$word" <<<"$page" || fail "$p.1 does not mention $word"
  done
done

# ---- 4. Debian packages ----------------------------------------------------------------------
step "Debian packages (cpack)"
rm -rf build/release/packages
(cd build/release && cpack -G DEB >"$scratch/cpack-deb.log" 2>&1) || { cat "$scratch/cpack-deb.log" >&2; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
tools=build/release/packages/vellumix-tools_${version}_$arch.deb
dev=build/release/packages/libvellumix-dev_${version}_$arch.deb
for deb in "$tools" "$dev"; do
  [ -f "$deb" ] || { fail "not made: $deb"; continue; }
  echo "$deb:"
  dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\|Section\): /    \1: /p'
done
if [ -f "$tools" ]; then
  [ "$(dpkg-deb --field "$tools" Version)" = "$version" ] || fail "vellumix-tools has the wrong version"
  depends=$(dpkg-deb --field "$tools" Depends)
  [[ $depends == *libc6* ]] || fail "vellumix-tools does not depend on libc6: '$depends'"
  # The programs carry ICU and the C++ runtime when they are built static (the default).
  if grep -q '^VLMX_STATIC_PROGRAMS:BOOL=ON' build/release/CMakeCache.txt; then
    [[ $depends != *libicu* && $depends != *libstdc++* ]] || fail "static programs with shared dependencies: '$depends'"
  fi
  contents=$(dpkg-deb --contents "$tools" | awk '{print $6}')
  for p in "${programs[@]}"; do
    grep -qx "./usr/bin/$p" <<<"$contents" || fail "vellumix-tools lacks /usr/bin/$p"
    grep -qx "./usr/share/man/man1/$p.1.gz" <<<"$contents" || fail "vellumix-tools lacks the manual page $p.1.gz"
    grep -qx "./usr/share/bash-completion/completions/$p" <<<"$contents" ||
      fail "vellumix-tools lacks the bash completion of $p"
  done
  ! grep -q '^\./usr/include/' <<<"$contents" || fail "vellumix-tools holds development files"
fi
if [ -f "$dev" ]; then
  [[ $(dpkg-deb --field "$dev" Depends) == *libicu-dev* ]] || fail "libvellumix-dev does not depend on libicu-dev"
  contents=$(dpkg-deb --contents "$dev" | awk '{print $6}')
  for f in ./usr/include/vellumix/storage/core/rsStorage.h ./usr/"$libdir"/libvlmx_storage.a \
      ./usr/"$libdir"/cmake/vellumix/vellumixConfig.cmake ./usr/"$libdir"/pkgconfig/vellumix.pc; do
    grep -qx "$f" <<<"$contents" || fail "libvellumix-dev lacks $f"
  done
  ! grep -q '^\./usr/bin/' <<<"$contents" || fail "libvellumix-dev holds programs"
fi

step "Debian packages: copyright, changelog, size, lintian"
# The licence text of LICENSE (below its copyright line), as a copyright file's paragraph has it.
licence_paragraph=$(sed -n '5,$p' LICENSE | sed 's/^$/./; s/^/ /')
for deb in "$tools" "$dev"; do
  [ -f "$deb" ] || continue
  package=$(dpkg-deb --field "$deb" Package)
  unpacked=$scratch/unpacked-$package
  dpkg-deb -x "$deb" "$unpacked"
  doc=$unpacked/usr/share/doc/$package
  if [ -f "$doc/copyright" ]; then
    [ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
      fail "$package: the copyright file is not in the machine-readable format"
    grep -qE "^Copyright: [0-9]{4}(-[0-9]{4})? ${copyright_line#Copyright (c) }\$" "$doc/copyright" ||
      fail "$package: the copyright file does not name LICENSE's copyright holder"
    grep -qx 'License: Expat' "$doc/copyright" && [[ $(<"$doc/copyright") == *"$licence_paragraph"* ]] ||
      fail "$package: the copyright file does not hold LICENSE's text"
  else
    fail "$package lacks usr/share/doc/$package/copyright"
  fi
  if [ -f "$doc/changelog.gz" ]; then
    [[ $(gzip -dc "$doc/changelog.gz" | head -n 1) == "vellumix ($version) "* ]] ||
      fail "$package: the changelog's latest entry is not $version"
  else
    fail "$package lacks usr/share/doc/$package/changelog.gz"
  fi
  summary=$(dpkg-deb --field "$deb" Description | head -n 1)
  [ "$summary" != "${first_summary-}" ] || fail "$package has the summary of the other package: '$summary'"
  first_summary=${first_summary-$summary}
  if command -v lintian >/dev/null; then
    reported=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep -E '^[EW]: ')
    [ -z "$reported" ] || fail "lintian on $package: $reported"
  else
    fail "lintian is not installed (scripts/install-deps.sh test installs it)"
  fi
done
if [ -f "$tools" ]; then
  # One executable, the other names links to it; what the package takes on the disk.
  for p in vlmxtemplateupdate vlmxregupdater; do
    [ "$(readlink "$scratch/unpacked-vellumix-tools/usr/bin/$p")" = vlmxstore ] ||
      fail "vellumix-tools: /usr/bin/$p is not a link to vlmxstore"
  done
  size=$(dpkg-deb --field "$tools" Installed-Size)
  disk=$(du -sk "$scratch/unpacked-vellumix-tools" | cut -f1)
  echo "    vellumix-tools: Installed-Size $size KiB, $disk KiB unpacked"
  [ "$size" -le 43945 ] && [ "$disk" -le 43945 ] || fail "vellumix-tools takes more than 45 MB: $size KiB ($disk KiB unpacked)"
fi

step "Debian packages unpacked into a scratch root"
sysroot=$scratch/root
for deb in "$tools" "$dev"; do [ -f "$deb" ] && dpkg-deb -x "$deb" "$sysroot"; done
if [ -d "$sysroot/usr/bin" ]; then
  for p in "${programs[@]}"; do
    out=$("$sysroot/usr/bin/$p" --version) && version_ok "$p" "$out" || fail "packaged $p --version printed '$out'"
    quiet env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$sysroot/usr/share/man/man1/$p.1.gz"
  done
  consumer "$sysroot/usr" "$scratch/consumer-deb"
fi

# ---- 5. Windows zip --------------------------------------------------------------------------
step "Windows zip (cpack in the windows build)"
if cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" --target "${programs[@]}"; then
  rm -rf build/windows/packages
  (cd build/windows && cpack -G ZIP >"$scratch/cpack-zip.log" 2>&1) || { cat "$scratch/cpack-zip.log" >&2; fail "cpack -G ZIP failed"; }
  zip=build/windows/packages/vellumix-$version-windows-x86_64.zip
  if [ -f "$zip" ]; then
    unzip -l "$zip"
    listing=$(unzip -Z1 "$zip" | grep -v '/$')
    for p in "${programs[@]}"; do
      grep -qx "vellumix-$version-windows-x86_64/bin/$p.exe" <<<"$listing" || fail "the zip lacks bin/$p.exe"
    done
    grep -qx "vellumix-$version-windows-x86_64/LICENSE.txt" <<<"$listing" || fail "the zip lacks LICENSE.txt"
    [ "$(wc -l <<<"$listing")" -eq 4 ] || fail "the zip holds more than the three programs and LICENSE.txt"
    unzip -q "$zip" -d "$scratch/zip"
    cmp -s LICENSE "$scratch/zip/vellumix-$version-windows-x86_64/LICENSE.txt" || fail "the zip's LICENSE.txt is not LICENSE"
    # Static programs: Windows x86-64 executables that load only the system's DLLs (no C++ runtime,
    # winpthread or ICU DLL beside them).
    for p in "${programs[@]}"; do
      exe=$scratch/zip/vellumix-$version-windows-x86_64/bin/$p.exe
      [ -f "$exe" ] || continue
      [[ $(file -b "$exe") == PE32+\ executable*x86-64* ]] || fail "$p.exe is not a Windows x86-64 executable: $(file -b "$exe")"
      dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
      [ -n "$dlls" ] || fail "$p.exe: no imported DLL found"
      foreign=$(grep -Ev '^(kernel32|user32|gdi32|comdlg32|comctl32|shell32|shlwapi|advapi32|ole32|oleaut32|uuid|msvcrt|ucrtbase|ws2_32|version|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$dlls")
      [ -z "$foreign" ] || fail "$p.exe loads DLLs that are not the system's: $(tr '\n' ' ' <<<"$foreign")"
    done
    (
      export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
      wineboot -i >/dev/null 2>&1
      out=$(wine "$scratch/zip/vellumix-$version-windows-x86_64/bin/vlmxstore.exe" --version | tr -d '\r')
      status=0
      version_ok vlmxstore "$out" || { echo "check-package: vlmxstore.exe from the zip printed '$out'" >&2; status=1; }
      wineserver -k 2>/dev/null
      wineserver -w 2>/dev/null
      exit $status
    ) || problems=$((problems + 1))
  else
    fail "not made: $zip"
  fi
else
  fail "windows build failed"
fi

cd "$root_dir"
if [ $problems -ne 0 ]; then
  echo "check-package: $problems problem(s)" >&2
  exit 1
fi
echo "check-package: the install, the consumer, the manual pages, the .deb packages and the zip are right"
