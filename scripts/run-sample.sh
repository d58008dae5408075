#!/usr/bin/env bash
# The main job on the shipped sample: installs what is missing, builds the release preset and,
# once the template converter exists, converts the sample template in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"
converter=build/release/apps/templateup/vlmxtemplateupdate
if [ -x "$converter" ] && [ -d samples ]; then
  out=$(mktemp -d)
  cp samples/*.xml "$out"/
  for f in "$out"/*.xml; do
    "$converter" --registry "$out/registry" "$f"
  done
  for f in "$out"/*.bts; do
    echo "--- $(basename "$f")"
    cat "$f"
  done
else
  echo "Built everything; the template converter is not part of this build yet."
fi
