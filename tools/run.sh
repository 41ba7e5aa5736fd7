#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program together with a
# demo FTP server (pyftpdlib) on the loopback interface, serving a small
# sample tree. When no FtpQuindo.ini lies beside the program yet, one is
# written that points at the demo server. Ending the program stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh build

demo=$(mktemp -d "${TMPDIR:-/tmp}/ftpquindo-demo.XXXXXX")
server=
stop_demo() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$demo"
}
trap stop_demo EXIT
trap 'exit 130' INT TERM

# A settings file written by an earlier demo keeps working when its port is still free.
preferred=$(tools/demo/demo_settings.sh port build/app)
/usr/bin/python3 tools/demo/demo_server.py "$demo/tree" "$demo/port" "${preferred:-2121}" &
server=$!
for _ in $(seq 100); do
  [ -s "$demo/port" ] || ! kill -0 "$server" 2>/dev/null && break
  sleep 0.1
done
if [ -s "$demo/port" ]; then
  port=$(cat "$demo/port")
  tools/demo/demo_settings.sh write build/app "$port"
  echo "Demo FTP server: 127.0.0.1 port $port, user demo, password demo"
else
  echo "The demo FTP server did not start; the program starts without it." >&2
fi

build/app/ftpquindo
