#!/usr/bin/env bash
# bench/small_files.sh [-n RUNS] DATA_DIR PORT
# Times the download of every file in DATA_DIR/small (1,000 files of 4 KiB from
# ../shared/bench/make_data.sh; SMALL_DIR=small100 takes the 100 of small100/
# instead) against a running local FTP server, over one
# connection each: lftp's mget (with no TLS attempt, as ../shared/bench/anchors.sh
# runs it), curl with one URL per file, and ftp_bench
# through the program's window (`get-window --all small`, the window's own
# batch). The clients take turns in a rotating order. Prints each case's
# median wall time for the whole process, its speed ratio to lftp and to the
# faster of lftp and curl, and for ftp_bench
# also the medians of its batch alone (`seconds=`) and of its login.
set -euo pipefail
. "$(dirname "$0")/common.sh"
dir=${SMALL_DIR:-small}
expected=$(find "$data/$dir" -maxdepth 1 -type f | wc -l)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# curl reads one url/output pair per file from a config file and keeps the connection.
for f in "$data/$dir"/*; do
  name=$(basename "$f")
  printf 'url = "ftp://%s:%s@127.0.0.1:%s/%s/%s"\noutput = "%s"\n' "$user" "$pass" "$port" "$dir" "$name" "$name"
done >"$work/curl.cfg"

report=$work/report
declare -A command=(
  [lftp]="lftp -u $(q "$user"),$(q "$pass") -p $port -e 'set ftp:ssl-allow no; set xfer:clobber on; cd $dir; mget *.bin; bye' 127.0.0.1"
  [curl]="curl -s -K $(q "$work/curl.cfg")"
  [quindowin]="$(q "$bench") --host 127.0.0.1 --port $port --user $(q "$user") --password $(q "$pass") get-window --all $dir >$(q "$report")"
)
cases=(lftp curl quindowin)
declare -A times batch login
for round in $(seq 0 "$runs"); do
  for i in "${!cases[@]}"; do
    c=${cases[$(( (i + round) % ${#cases[@]} ))]}
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(date +%s.%N)
    (cd "$work/out" && bash -c "${command[$c]}")
    end=$(date +%s.%N)
    count=$(find "$work/out" -type f | wc -l)
    [ "$count" -eq "$expected" ] || { echo "$c fetched $count files" >&2; exit 1; }
    # Round 0 warms the caches and is not counted.
    if [ "$round" -gt 0 ]; then
      times[$c]+="$(echo "$end - $start" | bc) "
      if [ "$c" = quindowin ]; then
        batch[$c]+="$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' "$report") "
        login[$c]+="$(sed -n 's/.*login_seconds=\([0-9.]*\).*/\1/p' "$report") "
      fi
    fi
  done
done
printf '%-10s %8s %8s %8s %8s %8s\n' case wall_s vs_lftp vs_best batch_s login_s
base=$(echo "${times[lftp]}" | median)
best=$(printf '%s\n' "$base" "$(echo "${times[curl]}" | median)" | sort -g | head -1)
for c in "${cases[@]}"; do
  m=$(echo "${times[$c]}" | median)
  b=- l=-
  [ -n "${batch[$c]:-}" ] && b=$(echo "${batch[$c]}" | median) && l=$(echo "${login[$c]}" | median)
  printf '%-10s %8.3f %8.2f %8.2f %8s %8s\n' "$c" "$m" "$(echo "$base / $m" | bc -l)" "$(echo "$best / $m" | bc -l)" "$b" "$l"
done
