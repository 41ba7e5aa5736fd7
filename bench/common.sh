# Shared by the side-by-side scripts: sourced after `set -euo pipefail`, with
# the script's own arguments. Takes [-n RUNS] DATA_DIR PORT and sets runs,
# data, port, bench (ftp_bench), user and pass; gives q (shell quoting) and
# median (of the numbers on standard input, separated by spaces or lines).
runs=7
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
data=$(cd "$1" && pwd -P)
port=$2
bench=${QUINDO_BENCH:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/bench/ftp_bench}
user=${FTP_USER:-ftpbench} pass=${FTP_PASS:-ftpbench}
# Qt wants a runtime directory of its own for the offscreen window.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
q() { printf '%q' "$1"; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# rotate CASE...: runs each case's command ("${command[CASE]}", an associative
# array of the caller) with bash -c, the cases taking turns in a rotating order
# over one warm-up round and $runs counted ones. `prepare CASE`, when the caller
# defines it, runs untimed before each run. Appends each counted wall time to
# times[CASE] and, when the run wrote the file $report, that line to reports[CASE].
rotate() {
  local cases=("$@") round i c start end
  for round in $(seq 0 "$runs"); do
    for i in "${!cases[@]}"; do
      c=${cases[$(((i + round) % ${#cases[@]}))]}
      if declare -F prepare >/dev/null; then prepare "$c"; fi
      rm -f "$report"
      start=$(date +%s.%N)
      bash -c "${command[$c]}"
      end=$(date +%s.%N)
      if [ "$round" -gt 0 ]; then
        times[$c]+="$(echo "$end - $start" | bc) "
        if [ -s "$report" ]; then reports[$c]+="$(cat "$report") "$'\n'; fi
      fi
    done
  done
}
# field KEY: the values of KEY=NUMBER in ftp_bench's report lines on standard input.
field() { grep -o "\(^\| \)$1=[0-9.]*" | sed 's/.*=//'; }
