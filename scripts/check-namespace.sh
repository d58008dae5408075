#!/usr/bin/env bash
# Checks that static libraries define nothing of ours outside namespace vlmx, so a project that
# links them meets no name of ours (Exception, Free, Variant, TStream...) in its own namespace.
#
#   scripts/check-namespace.sh LIBRARY...      (NM and CXXFILT name other tools than nm, c++filt)
#
# Every defined global symbol (nm -g --defined-only) is classified by its mangled name: the
# entity a name, vtable, type information, guard variable or thunk belongs to must be in vlmx::
# or in a namespace that is not ours (std::, __gnu_cxx::, __cxxabiv1::, icu::). Any other
# C++ name (a class, function, variable or operator in the global namespace or in a namespace
# of its own) and any C name fails, apart from the compiler's own (names starting with "__" or
# "."). Each offender is printed demangled as "<library>: <symbol>"; the status is 1 when there
# is one, 2 when a library can't be read.
set -uo pipefail

nm_tool=${NM:-nm}
demangle=${CXXFILT:-c++filt}
[ $# -gt 0 ] || { echo "usage: scripts/check-namespace.sh LIBRARY..." >&2; exit 2; }
for tool in "$nm_tool" "$demangle"; do
  command -v "$tool" >/dev/null || { echo "check-namespace: $tool not found (binutils)" >&2; exit 2; }
done

# Sets outer to the namespace or outermost name of the entity a mangled name (after "_Z")
# denotes: "vlmx", "std", another name, or "" when the grammar below does not know the name.
outermost() {
  local s=$1 type=0
  # Special names of an entity: vtable, VTT, type information and its name, TLS init and wrapper,
  # guard variable, reference temporary; thunks with their call offsets; construction vtables
  # (the first type is the complete object).
  while :; do
    if [[ $s =~ ^T[IS](.*)$ ]]; then  # of any type
      s=${BASH_REMATCH[1]}
      type=1
    elif [[ $s =~ ^(T[VTHW]|G[VR])(.*)$ ]]; then
      s=${BASH_REMATCH[2]}
    elif [[ $s =~ ^Th-?n?[0-9]+_(.*)$ ]]; then
      s=${BASH_REMATCH[1]}
    elif [[ $s =~ ^Tvn?[0-9]+_n?[0-9]+_(.*)$ ]]; then
      s=${BASH_REMATCH[1]}
    elif [[ $s =~ ^Tc(h-?n?[0-9]+_|vn?[0-9]+_n?[0-9]+_)(h-?n?[0-9]+_|vn?[0-9]+_n?[0-9]+_)(.*)$ ]]; then
      s=${BASH_REMATCH[3]}
    elif [[ $s =~ ^TC(.*)$ ]]; then
      s=${BASH_REMATCH[1]}
    elif [[ $s =~ ^[ZL](.*)$ ]]; then  # a local entity: the function it is in; internal linkage
      s=${BASH_REMATCH[1]}
    else
      break
    fi
  done
  if [ $type -eq 1 ]; then
    [[ $s =~ ^[PKRVrO]*(.*)$ ]] && s=${BASH_REMATCH[1]}
    # A built-in type (void, int...), a function, array or member pointer type: no name of its own.
    [[ $s =~ ^(D?[a-z]|[FAM]) ]] && { outer="(builtin)"; return; }
  fi
  [[ $s =~ ^N[rVKRO]*(.*)$ ]] && s=${BASH_REMATCH[1]}
  if [[ $s =~ ^S[tabsiod] ]]; then
    outer=std
  elif [[ $s =~ ^([0-9]+)(.*)$ ]]; then
    outer=${BASH_REMATCH[2]:0:${BASH_REMATCH[1]}}
  elif [[ $s =~ ^[a-z] ]]; then
    outer="(operator)"  # an operator at namespace scope outside any namespace
  else
    outer=""
  fi
}

# The bulk, which the loop below would let through too, is dropped first: names (or special names,
# local entities) whose outermost namespace is vlmx, std or __gnu_cxx, and the compiler's own.
plainly_right='^_Z(T[VTISHW]|G[VR])?Z?N?[rVKRO]*(4vlmx|S[tabsiod]|9__gnu_cxx)|^(DW\.ref\.|\.refptr\.)?(__|\.)'

notes=$(mktemp)
trap 'rm -f "$notes"' EXIT

problems=0
for library in "$@"; do
  # (nm's notes, such as "no symbols" for an empty member, go to its standard error)
  symbols=$("$nm_tool" -g --defined-only "$library" 2>"$notes") ||
    { echo "check-namespace: can't read $library: $(head -n 1 "$notes")" >&2; exit 2; }
  while read -r name; do
    [ -n "$name" ] || continue
    bare=$name
    while [[ $bare =~ ^(DW\.ref\.|\.refptr\.)(.*)$ ]]; do bare=${BASH_REMATCH[2]}; done
    if [[ $bare == _Z* ]]; then
      outermost "${bare#_Z}"
      case $outer in
        vlmx | std | __gnu_cxx | __cxxabiv1 | icu | icu_[0-9]* | "(builtin)") continue ;;
        "(operator)") case ${bare#_Z} in nw* | na* | dl* | da*) continue ;; esac ;;  # new, delete
      esac
    elif [[ $bare == __* || $bare == .* ]]; then
      continue
    fi
    echo "$(basename "$library"): $("$demangle" -- "$name")"
    problems=$((problems + 1))
  done < <(awk 'NF >= 3 { print $3 }' <<<"$symbols" | LC_ALL=C sort -u | grep -Ev "$plainly_right")
done

if [ $problems -ne 0 ]; then
  echo "check-namespace: $problems symbol(s) outside namespace vlmx" >&2
  exit 1
fi
echo "check-namespace: every symbol of $# librar$([ $# -eq 1 ] && echo y || echo ies) is in namespace vlmx"
