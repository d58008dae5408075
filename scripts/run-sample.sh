#!/usr/bin/env bash
# The main job on the shipped samples: installs what is missing, builds the programs (no tests), then
#   - with the template converter built: converts each sample template into a ".bts" file
#     (in a scratch folder) and prints it;
#   - until then: shows what the converter will read, with vlmxstore: the plain template's tree
#     and the encrypted template's tree, decrypted with the programs' settings key.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh main
cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc 2>/dev/null || echo 2)"

bin=build/programs/apps
converter=$bin/templateup/vlmxtemplateupdate
if [ -x "$converter" ]; then
  out=$(mktemp -d)
  cp samples/*.xml "$out"/
  "$converter" --registry "$out/registry" "$out"/*.xml
  for f in "$out"/*.bts; do
    echo "--- $(basename "$f")"
    cat "$f"
  done
  exit 0
fi

store=$bin/vlmxstore/vlmxstore
echo "--- samples/plain-template.xml (vlmxstore dump)"
"$store" dump samples/plain-template.xml
echo "--- samples/encrypted-template.xml as stored (vlmxstore dump)"
"$store" dump samples/encrypted-template.xml | cut -c 1-100
echo "--- samples/encrypted-template.xml decrypted (vlmxstore dump --decrypt)"
"$store" dump samples/encrypted-template.xml --decrypt
