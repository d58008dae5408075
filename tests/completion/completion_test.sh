#!/usr/bin/env bash
# The bash completion of the three programs (completion/): each file parses, registers its
# program with `complete`, offers the commands and options the program's --help lists (for
# vlmxstore: per command exactly the options the program takes for it), and completes the values
# of the options that take a fixed set, and folders or files where they go.
# Usage: completion_test.sh COMPLETION_DIR VLMXSTORE VLMXTEMPLATEUPDATE VLMXREGUPDATER
set -uo pipefail
dir=$1
declare -A exe=([vlmxstore]=$2 [vlmxtemplateupdate]=$3 [vlmxregupdater]=$4)
failures=0 checks=0
check() {  # check WHAT EXPECTED ACTUAL
  checks=$((checks + 1))
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1"$'\n'"  expected: $2"$'\n'"  actual:   $3" >&2
    failures=$((failures + 1))
  fi
}
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

# The words completion offers for a command line whose last word is being typed (COMP_WORDS as
# bash splits it), one run of a fresh bash that sources the file.
offered() {
  local program=$1
  shift
  bash --norc --noprofile -c '
    source "$1" || exit 1
    program=$2
    shift 2
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    fn=$(complete -p "$program" | sed -nE "s/.*-F ([^ ]+).*/\1/p")
    "$fn" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' bash "$dir/$program" "$program" "$@" | sort | tr '\n' ' '
}

for program in vlmxstore vlmxtemplateupdate vlmxregupdater; do
  file=$dir/$program
  bash -n "$file"
  check "$program: the file parses" 0 $?
  registered=$(bash --norc --noprofile -c 'source "$1" && complete -p "$2"' bash "$file" "$program")
  check "$program: complete -p names the program" 1 "$(grep -c -- " $program\$" <<<"$registered")"
done

# vlmxstore: the commands and, per command, the options the program takes.
help=$("${exe[vlmxstore]}" --help)
commands=$(sed -nE 's/^  vlmxstore ([a-z][a-z-]*) .*/\1/p' <<<"$help" | sorted)
check "vlmxstore: the commands" "$commands" "$(offered vlmxstore '' | sorted)"
all_options=$(sed -nE 's/^  (--[a-z-]+).*/\1/p' <<<"$help" | sorted)
with_value=" $(sed -nE 's/^  (--[a-z-]+) [A-Z].*/\1/p' <<<"$help" | sorted)"
union=
for command in $commands; do
  given=$(offered vlmxstore "$command" --)
  union="$union $given"
  for option in $all_options; do
    arg=$option
    [[ $with_value == *" $option "* ]] && arg="$option=text"  # a value --format takes too
    taken=$("${exe[vlmxstore]}" "$command" "$arg" 2>&1 | grep -c "unknown option '$option' for $command")
    [[ " $given " == *" $option "* ]] && expected=0 || expected=1
    check "vlmxstore $command: $option offered exactly when taken" "$expected" "$taken"
  done
done
check "vlmxstore: every option of --help is offered" "$(echo "$all_options --help --version" | sorted)" \
  "$(echo "$union" | sorted)"

# The other two: their options as --help lists them.
for program in vlmxtemplateupdate vlmxregupdater; do
  listed=$("${exe[$program]}" --help | sed -nE 's/^  (--[a-z-]+).*/\1/p' | sorted)
  check "$program: the options of --help" "$listed" "$(offered "$program" -- | sorted)"
done

# Option values: fixed sets, in each way bash may split "--opt=value", folders and files.
check "--format VALUE" "json text " "$(offered vlmxstore dump x.xml --format '')"
check "--format=VALUE as one word" "--format=json " "$(offered vlmxstore dump --format=j)"
check "--format=VALUE split at '='" "json " "$(offered vlmxstore dump --format = j)"
check "--format= split at '='" "=json =text " "$(offered vlmxstore dump --format =)"
check "--type" "REG_DWORD REG_DWORD_BIG_ENDIAN " "$(offered vlmxstore reg-add K --value v --type REG_DW)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/regdir"
: >"$scratch/regfile.reg"
check "--registry: folders" "$scratch/regdir " "$(offered vlmxstore reg-dump --registry "$scratch/reg")"
check "reg-import: files" "$scratch/regdir $scratch/regfile.reg " "$(offered vlmxstore reg-import "$scratch/reg")"
check "after --format=json the command is still found" "--registry " \
  "$(offered vlmxstore --format = json reg-query --reg)"
check "reg-export: no file for the key, one after it" "|$scratch/regfile.reg " \
  "$(offered vlmxstore reg-export "$scratch/regf")|$(offered vlmxstore reg-export K "$scratch/regf")"
check "vlmxtemplateupdate --output-dir: folders" "$scratch/regdir " \
  "$(offered vlmxtemplateupdate --output-dir "$scratch/r")"
check "vlmxregupdater --backup=FILE" "--backup=$scratch/regfile.reg " \
  "$(offered vlmxregupdater "--backup=$scratch/regf")"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
