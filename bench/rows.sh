#!/usr/bin/env bash
# bench/rows.sh ROW [-n RUNS] DATA_DIR PORT
# One row of the comparison with curl and lftp per call, against a running
# local FTP server on PORT serving DATA_DIR (../shared/bench/start_vsftpd.sh,
# data from ../shared/bench/make_data.sh). The clients take turns in a
# rotating order; each row prints the median wall time of every case and the
# ratios it is judged by. ROW is one of:
#   listing    list-window of many/ (100,000 names) against curl's raw LIST;
#              ratios of our time to curl's: login plus listing, and whole process
#   put        1 GiB binary upload: ftp_bench put, curl -T, lftp put (each into a new file, a
#              sync before each run);
#              speed ratio to the faster peer
#   small      the 1,000 files of 4 KiB through the window's batch (bench/small_files.sh)
#   login-rtt  login plus the 1,000-name listing of small/ at RTT_MS (20) round trip,
#              through ../shared/bench/delay_proxy.py on PROXY_PORT (PORT+4): ftp_bench list
#              against curl; speed ratio to curl
#   small-rtt  small100/ (100 files) through the window's batch at the same round trip
#              (bench/small_files.sh through the proxy)
#   idle       the window connected and idle (list-window small --idle): wake-ups a
#              second over 10 s (context switches of all its threads, /proc) and RSS
#   ftps       1 GiB get and put over explicit TLS against a server started with
#              FTPS=1 ../shared/bench/start_vsftpd.sh DATA_DIR PORT, whose certificate
#              CAFILE names: ftp_bench, curl and lftp, each into a new file, a sync before each run;
#              speed ratio to the faster peer for each direction
set -euo pipefail
row=${1:?usage: bench/rows.sh ROW [-n RUNS] DATA_DIR PORT}
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
work=$(mktemp -d)
proxy=
cleanup() {
  if [ -n "$proxy" ]; then kill "$proxy" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
report=$work/report
url="ftp://$user:$pass@127.0.0.1:$port"
declare -A command times reports

# Wall-time median of a case.
wall() { echo "${times[$1]}" | median; }
ratio() { echo "$1 / $2" | bc -l; }

# The delay proxy on PROXY_PORT, forwarding to PORT; waits (at most 5 s) until it listens.
start_proxy() {
  proxy_port=${PROXY_PORT:-$((port + 4))}
  python3 "${DELAY_PROXY:-$here/../../shared/bench/delay_proxy.py}" "$proxy_port" "$port" "${RTT_MS:-20}" \
    --seconds 3600 >/dev/null 2>&1 &
  proxy=$!
  for _ in $(seq 1 50); do
    # Our own proxy must hold the port: another one listening there would carry the runs.
    kill -0 "$proxy" 2>/dev/null || break
    if ss -Hltnp "sport = :$proxy_port" 2>/dev/null | grep -q "pid=$proxy,"; then return; fi
    sleep 0.1
  done
  echo "the delay proxy did not start on port $proxy_port (is the port taken?)" >&2
  exit 1
}

case $row in
listing)
  qb="$(q "$bench") --host 127.0.0.1 --port $port --user $(q "$user") --password $(q "$pass")"
  command=([quindo]="$qb list-window many >$(q "$report")"
    [curl]="curl -s -o $(q "$work/list.txt") '$url/many/'")
  rotate quindo curl
  c=$(wall curl)
  ql=$(echo "${reports[quindo]}" | awk '{for (i = 1; i <= NF; i++) if ($i ~ /^(seconds|login_seconds)=/) {split($i, kv, "="); t += kv[2]} print t; t = 0}' | median)
  printf '%-22s %8s %8s\n' case s x_curl
  printf '%-22s %8.3f %8s\n' curl.whole "$c" 1.00
  printf '%-22s %8.3f %8.2f\n' quindo.login+listing "$ql" "$(ratio "$ql" "$c")"
  printf '%-22s %8.3f %8.2f\n' quindo.whole "$(wall quindo)" "$(ratio "$(wall quindo)" "$c")"
  ;;
put)
  qb="$(q "$bench") --host 127.0.0.1 --port $port --user $(q "$user") --password $(q "$pass")"
  command=([quindo]="$qb put $(q "$data/big.bin") up/put_quindo.bin >$(q "$report")"
    [curl]="curl -s -T $(q "$data/big.bin") '$url/up/put_curl.bin'"
    [lftp]="lftp -u $(q "$user"),$(q "$pass") -p $port -e 'set ftp:ssl-allow no; put $(q "$data/big.bin") -o up/put_lftp.bin; bye' 127.0.0.1")
  # Each run writes a new file: replacing the last run's 1 GiB costs the
  # server half a second of freeing its blocks, the same for every client.
  prepare() {
    rm -f "$data"/up/put_*.bin
    sync
  }
  rotate quindo curl lftp
  rm -f "$data"/up/put_*.bin
  best=$(printf '%s\n' "$(wall curl)" "$(wall lftp)" | sort -g | head -1)
  printf '%-8s %8s %8s %8s\n' case wall_s MB/s vs_best
  for c in curl lftp quindo; do
    m=$(wall "$c")
    printf '%-8s %8.3f %8.0f %8.2f\n' "$c" "$m" "$(echo "1073741824 / $m / 1000000" | bc -l)" "$(ratio "$best" "$m")"
  done
  ;;
small)
  "$here/small_files.sh" -n "$runs" "$data" "$port"
  ;;
login-rtt)
  start_proxy
  command=([quindo]="$(q "$bench") --host 127.0.0.1 --port $proxy_port --user $(q "$user") --password $(q "$pass") list small >$(q "$report")"
    [curl]="curl -s -o $(q "$work/list.txt") 'ftp://$user:$pass@127.0.0.1:$proxy_port/small/'")
  rotate quindo curl
  printf '%-8s %8s %8s\n' case wall_s vs_curl
  for c in curl quindo; do
    printf '%-8s %8.3f %8.2f\n' "$c" "$(wall "$c")" "$(ratio "$(wall curl)" "$(wall "$c")")"
  done
  ;;
small-rtt)
  start_proxy
  SMALL_DIR=small100 "$here/small_files.sh" -n "$runs" "$data" "$proxy_port"
  ;;
idle)
  qb="$(q "$bench") --host 127.0.0.1 --port $port --user $(q "$user") --password $(q "$pass")"
  # Voluntary and involuntary context switches of every thread of a process.
  switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n}'; }
  wakeups='' rss=''
  for _ in $(seq 1 "$runs"); do
    bash -c "exec $qb list-window small --idle 14" >/dev/null &
    pid=$!
    sleep 3
    first=$(switches "$pid")
    sleep 10
    wakeups+="$(echo "($(switches "$pid") - $first) / 10" | bc -l) "
    rss+="$(awk '/VmRSS/ {print $2 / 1024}' /proc/"$pid"/status) "
    wait "$pid"
  done
  printf 'wakeups_per_s=%.1f rss_mib=%.1f\n' "$(echo "$wakeups" | median)" "$(echo "$rss" | median)"
  ;;
ftps)
  ca=${CAFILE:?set CAFILE to the certificate the FTPS server printed}
  qb="$(q "$bench") --host 127.0.0.1 --port $port --user $(q "$user") --password $(q "$pass") --tls require --cafile $(q "$ca")"
  lftp="lftp -u $(q "$user"),$(q "$pass") -p $port -e 'set ftp:ssl-force true; set ssl:ca-file $(q "$ca"); set ssl:check-hostname no; set xfer:clobber on;"
  mkdir -p "$work/out"
  command=([get.quindo]="cd $(q "$work/out") && $qb get big.bin get_quindo.bin >$(q "$report")"
    [get.curl]="curl -s --ssl-reqd --cacert $(q "$ca") -o $(q "$work/out/get_curl.bin") '$url/big.bin'"
    [get.lftp]="$lftp get big.bin -o $(q "$work/out/get_lftp.bin"); bye' 127.0.0.1"
    [put.quindo]="$qb put $(q "$data/big.bin") up/put_quindo.bin >$(q "$report")"
    [put.curl]="curl -s --ssl-reqd --cacert $(q "$ca") -T $(q "$data/big.bin") '$url/up/put_curl.bin'"
    [put.lftp]="$lftp put $(q "$data/big.bin") -o up/put_lftp.bin; bye' 127.0.0.1")
  # Each run writes a new file (see put).
  prepare() {
    rm -f "$data"/up/put_*.bin "$work"/out/get_*.bin
    sync
  }
  rotate get.quindo get.curl get.lftp put.quindo put.curl put.lftp
  rm -f "$data"/up/put_*.bin
  printf '%-12s %8s %8s %8s\n' case wall_s MB/s vs_best
  for way in get put; do
    best=$(printf '%s\n' "$(wall "$way.curl")" "$(wall "$way.lftp")" | sort -g | head -1)
    for c in curl lftp quindo; do
      m=$(wall "$way.$c")
      printf '%-12s %8.3f %8.0f %8.2f\n' "$way.$c" "$m" "$(echo "1073741824 / $m / 1000000" | bc -l)" "$(ratio "$best" "$m")"
    done
  done
  ;;
*)
  echo "unknown row $row (listing, put, small, login-rtt, small-rtt, idle, ftps)" >&2
  exit 2
  ;;
esac
