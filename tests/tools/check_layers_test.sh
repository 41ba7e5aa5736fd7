#!/usr/bin/env bash
# Plants each kind of layer violation in a fresh copy of the sources and expects
# tools/check_layers.sh to name it; the untouched copy must pass.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh_copy() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/tools"
  (cd "$source_root" && git ls-files -z -- core connection ui panes transfers app \
    | xargs -0 cp --parents -t "$scratch/tree")
  cp "$source_root/tools/check_layers.sh" "$scratch/tree/tools/"
  # Planted files stay untracked, as a file not yet added would be.
  git -C "$scratch/tree" init -q
  git -C "$scratch/tree" add -A
  git -C "$scratch/tree" -c user.name=t -c user.email=t@localhost commit -qm tree
}

fresh_copy
"$scratch/tree/tools/check_layers.sh" || { echo "FAIL: the untouched sources were refused"; exit 1; }

# file to plant | line planted | what the report must name
rows=(
  'core/Planted.cpp|#include "ui/Look.h"|ui/ lies above core/'
  'connection/engine/Planted.cpp|#include "connection/FTPLogin.h"|connection/ lies above connection/engine/'
  'panes/Planted.cpp|#include "../app/Main.h"|app/ lies above panes/'
  'ui/Planted.h|#  include "../transfers/TransferBatch.h"|transfers/ lies above ui/'
  'transfers/Planted.cpp|#include "connection/engine/FtpClient.h"|only app/ may include'
  'connection/Planted.cpp|#include "engine/FtpClient.h"|only app/ may include'
  'panes/Planted.cpp|#include "../connection/engine/Trace.h"|only app/ may include'
  'connection/engine/Planted.h|#include <QString>|toolkit-free'
  'core/sub/Planted.h|#include "../../app/Main.h"|app/ lies above core/'
)
failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r file line expected <<<"$row"
  fresh_copy
  mkdir -p "$(dirname "$scratch/tree/$file")"
  printf '%s\n' "$line" >"$scratch/tree/$file"
  if report=$("$scratch/tree/tools/check_layers.sh" 2>&1); then
    echo "FAIL: $file with '$line' passed"
    failed=1
  elif ! grep -qF "$file:1: " <<<"$report" || ! grep -qF "$expected" <<<"$report"; then
    echo "FAIL: $file with '$line' reported as: $report"
    failed=1
  fi
done

# Allowed: the top wires the engine in, and a folder may include one below it by "../".
fresh_copy
printf '#include "../connection/engine/Trace.h"\n#include "../core/TextRules.h"\n' >"$scratch/tree/app/Planted.cpp"
printf '#include "../core/TextRules.h"\n' >"$scratch/tree/panes/Planted.cpp"
if ! report=$("$scratch/tree/tools/check_layers.sh" 2>&1); then
  echo "FAIL: allowed includes refused: $report"
  failed=1
fi
exit $failed
