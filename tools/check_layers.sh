#!/usr/bin/env bash
# tools/check_layers.sh [ROOT]: fails on any #include that runs up the layer table of
# the README (a folder includes only itself and the folders listed before it), on a
# window folder that includes the engine (only app/ wires it in), and on any Qt header
# in the toolkit-free folders below ui/. ROOT defaults to this checkout.
#
# Every source file on disk counts, not only those git knows: a new file is checked
# before it is added. An include is resolved as the compiler resolves it: a quoted name
# beside the including file first (which is how "../" and "engine/X.h" reach another
# folder), then from the top of the tree.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

files=$(find . \( -path ./tests -o -path ./bench -o -path './build*' -o -path './.*' \) -prune -o \
  -type f \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | LC_ALL=C sort)
[ -n "$files" ] || { echo "check_layers: no source files under $root" >&2; exit 1; }

# shellcheck disable=SC2086
{ printf '%s\n' $files; echo '--'; grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' $files || true; } \
  | awk -F: '
    BEGIN { n = split("core connection/api connection/engine ui connection panes transfers app", layer, " ")
            engine = 3; firstWindow = 4; top = n; listing = 1 }
    listing && $0 == "--" { listing = 0; next }
    listing { exists[$0] = 1; next }
    # The layer of a path: the longest folder of the table it lies in, 0 outside the table.
    function rank(path,   i, best, len) {
      best = 0; len = 0
      for (i = 1; i <= n; i++)
        if (index(path, layer[i] "/") == 1 && length(layer[i]) > len) { best = i; len = length(layer[i]) }
      return best
    }
    # "a/b/../c/./d.h" as "a/c/d.h"; a path that climbs out of the tree keeps its leading "..".
    function normal(path,   parts, count, out, depth, i) {
      count = split(path, parts, "/"); depth = 0
      for (i = 1; i <= count; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == ".." && depth > 0 && out[depth] != "..") { depth--; continue }
        out[++depth] = parts[i]
      }
      path = ""
      for (i = 1; i <= depth; i++) path = path (i > 1 ? "/" : "") out[i]
      return path
    }
    function directory(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "" }
    function report(message) { printf "%s:%s: %s\n", $1, $2, message > "/dev/stderr"; bad = 1 }
    {
      own = rank($1)
      target = $0; sub(/^[^"<]*["<]/, "", target); sub(/[">].*$/, "", target)
      if ($0 ~ /include[[:space:]]*</) {
        if (own && own < firstWindow && target ~ /^Q/)
          report("includes <" target "> (" layer[own] "/ is toolkit-free)")
        next
      }
      beside = normal(directory($1) "/" target)
      resolved = (beside in exists || target ~ /^\.\.?\//) ? beside : normal(target)
      used = rank(resolved)
      if (own && used > own)
        report("includes " target " (" layer[used] "/ lies above " layer[own] "/)")
      else if (own >= firstWindow && own < top && used == engine)
        report("includes " target " (only app/ may include " layer[engine] "/)")
    }
    END { exit bad }'
