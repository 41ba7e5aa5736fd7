#!/usr/bin/env bash
# The settings file of the demo, beside the program.
#   demo_settings.sh port DIR        the port of DIR/FtpQuindo.ini when that file is
#                                    the demo's own (host 127.0.0.1, user demo), else nothing
#   demo_settings.sh write DIR PORT  writes DIR/FtpQuindo.ini for the demo server,
#                                    only when there is no such file yet
set -euo pipefail
file=$2/FtpQuindo.ini

line() { sed -n "$1p" "$file" | tr -d '\r'; }

case $1 in
  port)
    if [ -f "$file" ] && [ "$(line 4)" = 127.0.0.1 ] && [ "$(line 6)" = demo ]; then
      line 10 | tr -d ' '
    fi
    ;;
  write)
    [ -e "$file" ] && exit 0
    # The program's own format: twelve lines ending in CR LF, in Windows-1252
    # (\363 is the "ó" of the title); the port stands between a sign position and a blank.
    umask 077
    printf '%s\r\n' "[FTP Quindo - Archivo Inicializaci"$'\363'"n]" " " \
      "[HOST]" "127.0.0.1" "[NOMBRE USUARIO]" "demo" "[PASSWORD]" "demo" \
      "[PUERTO]" " $3 " "[DIRECTORIO REMOTO INICIAL]" "" >"$file.part"
    mv "$file.part" "$file"
    ;;
esac
