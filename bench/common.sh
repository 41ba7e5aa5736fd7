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
