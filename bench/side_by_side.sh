#!/usr/bin/env bash
# bench/side_by_side.sh [-n RUNS] DATA_DIR PORT
# Times 1 GiB downloads and uploads against a running local FTP server (for
# instance ../shared/bench/start_vsftpd.sh DATA_DIR PORT, user ftpbench):
# curl, lftp, ftp_bench through the component, and ftp_bench through the
# program's own window. The clients take turns within each round, in a rotating order,
# each run writes a new file and the disks are synced between runs, so that no client pays for another's
# write-back. Prints each case's median wall time, MB/s and its ratio to curl,
# and for ftp_bench also the median of its own `seconds=` (the operation or the
# window's batch alone, without process and window start-up), which is what
# compares the window's path with the component's like for like; files_s is the
# window's batch up to the end of its file, before the listing that follows it,
# and gap_ms the largest max_event_gap_ms of its runs.
set -euo pipefail
. "$(dirname "$0")/common.sh"
url="ftp://$user:$pass@127.0.0.1:$port"
out=$data/_client
mkdir -p "$out" "$data/up"
size=$(stat -c %s "$data/big.bin")
qb="$(q "$bench") --host 127.0.0.1 --port $port --user $(q "$user") --password $(q "$pass")"

lftp="lftp -u $(q "$user"),$(q "$pass") -p $port"

report=$(mktemp)
declare -A command=(
  [get.curl]="cd $(q "$out") && curl -s -o get_curl.bin '$url/big.bin'"
  [get.lftp]="$lftp -e 'set xfer:clobber on; get big.bin -o $(q "$out/get_lftp.bin"); bye' 127.0.0.1"
  [get.quindo]="cd $(q "$out") && $qb get big.bin get_quindo.bin >"$report""
  [get.quindowin]="cd $(q "$out") && $qb get-window big.bin >"$report""
  [put.curl]="curl -s -T $(q "$data/big.bin") '$url/up/put_curl.bin'"
  [put.lftp]="$lftp -e 'put $(q "$data/big.bin") -o up/put_lftp.bin; bye' 127.0.0.1"
  [put.quindo]="$qb put $(q "$data/big.bin") up/put_quindo.bin >"$report""
  [put.quindowin]="cd $(q "$data") && $qb put-window big.bin up >"$report""
)
cases=(get.curl get.lftp get.quindo get.quindowin put.curl put.lftp put.quindo put.quindowin)
declare -A times op files gap
for round in $(seq 0 "$runs"); do
  for i in "${!cases[@]}"; do
    c=${cases[$(( (i + round) % ${#cases[@]} ))]}
    # Each run writes a new file: replacing the last run's 1 GiB costs the
    # file system half a second of freeing its blocks, inside the timed run.
    rm -f "$out"/get_*.bin "$out/big.bin" "$data/up"/put_*.bin "$data/up/big.bin"
    sync
    start=$(date +%s.%N)
    bash -c "${command[$c]}"
    end=$(date +%s.%N)
    # Round 0 warms the caches and is not counted.
    if [ "$round" -gt 0 ]; then
      times[$c]+="$(echo "$end - $start" | bc) "
      case $c in *.quindo*) op[$c]+="$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' "$report") " ;; esac
      case $c in *.quindowin)
        files[$c]+="$(sed -n 's/.*files_seconds=\([0-9.]*\).*/\1/p' "$report") "
        gap[$c]+="$(sed -n 's/.*max_event_gap_ms=\([0-9.]*\).*/\1/p' "$report") " ;;
      esac
    fi
  done
done
printf '%-16s %8s %8s %8s %8s %8s %8s\n' case wall_s MB/s vs_curl op_s files_s gap_ms
for c in "${cases[@]}"; do
  m=$(echo "${times[$c]}" | median)
  base=$(echo "${times[${c%%.*}.curl]}" | median)
  o=- f=- g=-
  [ -n "${op[$c]:-}" ] && o=$(echo "${op[$c]}" | median)
  [ -n "${files[$c]:-}" ] && f=$(echo "${files[$c]}" | median)
  [ -n "${gap[$c]:-}" ] && g=$(echo "${gap[$c]}" | tr ' ' '\n' | grep . | sort -g | tail -1)
  printf '%-16s %8.3f %8.0f %8.2f %8s %8s %8s\n' "$c" "$m" "$(echo "$size / $m / 1000000" | bc -l)" "$(echo "$base / $m" | bc -l)" "$o" "$f" "$g"
done
rm -f "$report"
rm -f "$out"/get_*.bin "$out/big.bin" "$data/up"/put_*.bin "$data/up/big.bin"
