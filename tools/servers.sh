#!/usr/bin/env bash
# Unpacks the FTP servers that the real-server tests start beside vsftpd and
# pyftpdlib: ProFTPD with its TLS module, Pure-FTPd and inetutils ftpd.
# Debian's server packages conflict with one another (each provides
# ftp-server) and an installed one starts as a system service, so they are
# downloaded and unpacked into a cache folder, never installed; only the
# libraries they link (the lib* packages among their Depends) are installed
# with apt-get. The tests find the folder as this script does:
#   $QUINDO_SERVERS, else $XDG_CACHE_HOME/ftpquindo-servers, else ~/.cache/ftpquindo-servers
# A folder already unpacked is kept; remove it to fetch the packages again.
set -euo pipefail

packages=(proftpd-core proftpd-mod-crypto pure-ftpd inetutils-ftpd)
programs=(usr/sbin/proftpd usr/lib/proftpd/mod_tls.so usr/sbin/pure-ftpd usr/bin/pure-pw usr/sbin/ftpd)

cache=${QUINDO_SERVERS:-${XDG_CACHE_HOME:-${HOME:-}/.cache}/ftpquindo-servers}

as_root=()
download=(apt-get download)
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
else
  # root's cache folder is closed to apt's own download user.
  download+=(-o APT::Sandbox::User=root)
fi
export DEBIAN_FRONTEND=noninteractive

unpacked() {
  [ -f "$cache/unpacked" ] || return 1
  for program in "${programs[@]}"; do
    [ -e "$cache/root/$program" ] || return 1
  done
}

if ! unpacked; then
  rm -rf "$cache/debs" "$cache/root" "$cache/unpacked"
  mkdir -p "$cache/debs" "$cache/root"
  if ! (cd "$cache/debs" && "${download[@]}" "${packages[@]}"); then
    "${as_root[@]}" apt-get update
    (cd "$cache/debs" && "${download[@]}" "${packages[@]}")
  fi
  for deb in "$cache"/debs/*.deb; do
    dpkg-deb -x "$deb" "$cache/root"
  done
  (cd "$cache/debs" && ls -- *.deb) >"$cache/unpacked"
fi

# The first choice of every dependency that is a library; the rest (adduser,
# an inetd, a syslog daemon, the packages' own common files) a test does not use.
libraries=()
for deb in "$cache"/debs/*.deb; do
  while read -r name; do
    if [[ ($name == lib* || $name == zlib*) && " ${libraries[*]} " != *" $name "* ]]; then
      libraries+=("$name")
    fi
  done < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*)//' -e 's/:any//' -e 's/ //g')
done

missing=()
for package in "${libraries[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${as_root[@]}" apt-get update
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi
echo "FTP servers for the tests in $cache/root (libraries: ${libraries[*]})"
