#!/usr/bin/env bash
# The main job on the shipped samples: installs what is missing, builds the programs (no tests),
# then converts the plain and the encrypted sample template with vlmxtemplateupdate in a scratch
# folder, with a scratch registry directory, and prints the two ".bts" files it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh main
cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc 2>/dev/null || echo 2)"

bin=build/programs/apps
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cp samples/plain-template.xml samples/encrypted-template.xml "$out"/
# A scratch registry directory: nothing of this machine's settings is read or written. A folder
# named by --registry must exist.
mkdir "$out/registry"
(cd "$out" && "$OLDPWD/$bin/templateup/vlmxtemplateupdate" --registry registry plain-template.xml encrypted-template.xml)
for f in plain-template encrypted-template; do
  echo "--- $f.bts (from samples/$f.xml; Windows-1252 text, CR LF)"
  tr -d '\r' <"$out/$f.bts"
done
