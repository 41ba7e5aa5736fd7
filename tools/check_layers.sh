#!/usr/bin/env bash
# tools/check_layers.sh: fails on any #include that runs up the layer table of
# the README (a folder includes only itself and the folders listed before it),
# and on any Qt header in the toolkit-free folders below ui/.
set -euo pipefail
cd "$(dirname "$0")/.."

git grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' -- '*.h' '*.cpp' ':!tests' ':!bench' \
  | awk -F: '
    BEGIN { n = split("core connection/api connection/engine ui connection panes transfers app", layer, " ") }
    # The layer of a path: the longest folder of the table it lies in, 0 outside the table.
    function rank(path,   i, best, len) {
      best = 0; len = 0
      for (i = 1; i <= n; i++)
        if (index(path, layer[i] "/") == 1 && length(layer[i]) > len) { best = i; len = length(layer[i]) }
      return best
    }
    {
      own = rank($1)
      target = $0; sub(/^[^"<]*["<]/, "", target); sub(/[">].*$/, "", target)
      if ($0 ~ /include[[:space:]]*</) {
        if (own && own < 4 && target ~ /^Q/) {
          printf "%s:%s: includes <%s> (%s/ is toolkit-free)\n", $1, $2, target, layer[own] > "/dev/stderr"
          bad = 1
        }
        next
      }
      used = rank(target)
      if (own && used > own) {
        printf "%s:%s: includes %s (%s/ lies above %s/)\n", $1, $2, target, layer[used], layer[own] > "/dev/stderr"
        bad = 1
      }
    }
    END { exit bad }'
