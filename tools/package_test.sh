#!/usr/bin/env bash
# tools/package_test.sh: builds the Debian package (tools/package.sh) and checks it:
# - lintian reports no error;
# - the AppStream metainfo and the desktop entry validate without a warning;
# - the package's files, unpacked into a temporary root, run twice as an ordinary user (nobody)
#   with a fresh home under the offscreen platform, logging in to the demo server over TLS: the
#   first start writes FtpQuindo.ini and FtpQuindo.known in $XDG_CONFIG_HOME/ftpquindo/ (the
#   directory 0700, the files 0600), the second reads both back (the login dialog comes filled,
#   no question about the certificate, the local pane in the home directory), and nothing is
#   ever written beside the executable;
# - the Installed-Size field tells the size of the files as dpkg counts it, and the icon comes as
#   PNG files in the hicolor sizes beside the SVG;
# - started a third time under a virtual X server, its main window's class is the desktop entry's
#   StartupWMClass, and the login dialog's "?" hands the installed help page to xdg-open (a stand-in
#   that records its argument and fails as the real one does with no web browser), after which a
#   message box names that page; a fourth start as root keeps its files in root's own
#   configuration directory too.
# The login is typed by tests/package/Autopilot.cpp, a Qt plugin loaded into the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh dpkg-dev lintian appstream desktop-file-utils xvfb x11-utils
[ "$(id -u)" -eq 0 ] || { echo "package_test: run as root, to switch to the user nobody" >&2; exit 1; }

fail() {
  echo "package_test: $*" >&2
  exit 1
}

deb=$(tools/package.sh | tail -n 1)
echo "== $deb"

echo "== lintian"
lintian --fail-on error "$deb"

work=$(mktemp -d "${TMPDIR:-/tmp}/ftpquindo-package.XXXXXX")
server=
display=
finish() {
  for process in $server $display; do
    kill "$process" 2>/dev/null || true
    wait "$process" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
chmod 755 "$work"
root=$work/root
dpkg-deb -x "$deb" "$root"

echo "== appstreamcli validate"
report=$(appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml 2>&1) || fail "$report"
echo "$report"
! grep -q '^[EW]:' <<<"$report" || fail "the metainfo has errors or warnings"

echo "== desktop-file-validate"
report=$(desktop-file-validate "$root"/usr/share/applications/*.desktop 2>&1) || fail "$report"
[ -z "$report" ] || fail "$report"

echo "== Installed-Size"
# As dpkg-gencontrol counts: each file in whole KiB rounded up, one KiB for each other entry.
counted=$(find "$root" -mindepth 1 -printf '%y %s\n' \
  | awk '{ kib += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print kib }')
declared=$(dpkg-deb -f "$deb" Installed-Size)
echo "  declared $declared KiB, the files $counted KiB"
[ "$declared" -ge $((counted * 95 / 100)) ] && [ "$declared" -le $((counted * 105 / 100 + 4)) ] \
  || fail "Installed-Size is $declared KiB for $counted KiB of files"

echo "== the icons"
icons=$root/usr/share/icons/hicolor
[ -f "$icons/scalable/apps/org.ftpquindo.FtpQuindo.svg" ] || fail "the SVG icon is missing"
for size in 16 22 24 32 48 64 128 256; do
  png=$icons/${size}x$size/apps/org.ftpquindo.FtpQuindo.png
  [ -f "$png" ] || fail "the ${size}x$size icon is missing"
  # The PNG signature, then the IHDR chunk's width and height.
  header=$(od -An -N24 -tx1 "$png" | tr -d ' \n')
  [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  [ "$((16#${header:32:8}))x$((16#${header:40:8}))" = "${size}x$size" ] || fail "$png is not ${size}x$size"
done
echo "  PNG icons at 16 to 256 pixels beside the SVG"

echo "== the unpacked program as the user nobody"
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build --target quindo_autopilot -j"$(nproc)" >/dev/null
mkdir -p "$work/plugins/generic"
cp build/tests/package/plugins/generic/libquindo_autopilot.so "$work/plugins/generic/"
chmod -R a+rX "$work/plugins"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
/usr/bin/python3 tools/demo/demo_server.py "$work/tree" "$work/port" 0 "$work/certificate.pem" "$work/key.pem" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] || ! kill -0 "$server" 2>/dev/null && break
  sleep 0.1
done
[ -s "$work/port" ] || fail "the demo server did not start"
port=$(cat "$work/port")

home=$work/home
config=$home/configuracion
mkdir -m 700 "$home"
chown 65534:65534 "$home"
find "$root" | sort >"$work/before"

# run NAME [VARIABLE=VALUE...]: the unpacked program as the user of the as array (nobody at
# first), its standard error in NAME.log.
as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
run() {
  local status=0 name=$1
  shift
  timeout 60 "${as[@]}" \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$config" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$work/plugins" QT_QPA_GENERIC_PLUGINS="quindoautopilot:$port" \
    "$@" "$root/usr/bin/ftpquindo" 2>"$work/$name.log" || status=$?
  set -- "$name"
  grep '^autopilot:' "$work/$1.log" | sed "s/^/  $1 /" || true
  [ "$status" -eq 0 ] || { cat "$work/$1.log" >&2; fail "the $1 start ended with status $status"; }
}
# start NAME [VARIABLE=VALUE...]: a run that logs in.
start() {
  run "$@"
  grep -q '^autopilot: connected: FTP Quindo - Conectado a: 127.0.0.1$' "$work/$1.log" || fail "the $1 start did not connect"
}
mode() { stat -c '%a %U' "$1"; }

start first
grep -q '^autopilot: message: Se ha producido un error inesperado al abrir' "$work/first.log" \
  || fail "the first start did not tell of the missing settings file"
grep -qi '^autopilot: message: .*certificado' "$work/first.log" || fail "the first start did not ask about the certificate"
[ "$(mode "$config/ftpquindo")" = "700 nobody" ] || fail "the directory is $(mode "$config/ftpquindo")"
for file in FtpQuindo.ini FtpQuindo.known; do
  [ -f "$config/ftpquindo/$file" ] || fail "$file was not written"
  [ "$(mode "$config/ftpquindo/$file")" = "600 nobody" ] || fail "$file is $(mode "$config/ftpquindo/$file")"
done
[ "$(sed -n 4p "$config/ftpquindo/FtpQuindo.ini" | tr -d '\r')" = 127.0.0.1 ] || fail "the settings file lacks the host"

start second FTPQUINDO_TRACE="$home/trace.txt"
! grep -q '^autopilot: message:' "$work/second.log" || fail "the second start showed a message"
grep -qx "autopilot: login: host=127.0.0.1 user=demo port=$port" "$work/second.log" \
  || fail "the second start did not read the settings back"
grep -qx "autopilot: local: $home" "$work/second.log" || fail "the local pane is not in the home directory"

trace=$home/trace.txt
[ "$(mode "$trace")" = "600 nobody" ] || fail "the trace is $(mode "$trace")"
for line in '> FEAT' '> AUTH TLS' '> USER demo' '> PASS \*\*\*\*' '> PWD'; do
  grep -q "^[0-9-]* [0-9:.]* $line\$" "$trace" || fail "the trace lacks '$line'"
done
grep -q '^[0-9-]* [0-9:.]* \* tls: TLS' "$trace" || fail "the trace lacks the TLS handshake"
! grep -qi 'PASS demo' "$trace" || fail "the trace holds the password"
echo "  the trace holds the login dialogue, the password masked"

echo "== the window's class and the help page, under a virtual X server"
page=$root/usr/share/ftpquindo/FtpQuindo.html
[ -f "$page" ] || fail "the help page is not in /usr/share/ftpquindo"
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<XDGOPEN
#!/bin/sh
printf '%s\n' "\$@" >"$home/xdg-open.txt"
echo "xdg-open: no method available for opening '\$1'" >&2
exit 3
XDGOPEN
chmod 755 "$work/bin" "$work/bin/xdg-open"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
display=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] || ! kill -0 "$display" 2>/dev/null && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "the virtual X server did not start"; }
run help PATH="$work/bin:/usr/bin:/bin" QT_QPA_PLATFORM=xcb DISPLAY=":$(cat "$work/display")" \
  QT_QPA_GENERIC_PLUGINS=quindoautopilot:help
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root"/usr/share/applications/*.desktop)
grep -qxF "autopilot: class: WM_CLASS(STRING) = \"ftpquindo\", \"$wmclass\"" "$work/help.log" \
  || fail "the window's class is not the desktop entry's StartupWMClass ($wmclass)"
[ "$(cat "$home/xdg-open.txt" 2>/dev/null)" = "$page" ] || fail "xdg-open did not get $page"
grep -qF " está en: $page" "$work/help.log" || fail "no message box named the help page when xdg-open failed"

# Root as well keeps its files in its own configuration directory, and works in its home.
as=() home=$work/root-home config=$work/root-home/configuracion
mkdir -m 700 "$home"
start as-root
[ "$(mode "$config/ftpquindo/FtpQuindo.ini")" = "600 root" ] || fail "root's settings file is not in its own directory"
grep -qx "autopilot: local: $home" "$work/as-root.log" || fail "root's local pane is not in its home directory"

find "$root" | sort | diff "$work/before" - || fail "something was written beside the program"
echo "package_test: passed"
