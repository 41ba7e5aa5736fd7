# Cases for ../shared/bench/anchors.sh that time ftp_bench beside curl and lftp:
#   QUINDO_BENCH=/path/to/ftp_bench ANCHORS_EXTRA=/path/to/anchors_quindo.sh anchors.sh DATA_DIR
# Sourced by anchors.sh, which defines add_case and the variables used here.
QB=${QUINDO_BENCH:?set QUINDO_BENCH to the ftp_bench executable}
for S in $SERVERS; do
  P=PORT_$(echo "$S" | tr a-z A-Z); P=${!P}
  QA="$(q "$QB") --host 127.0.0.1 --port $P --user $(q "$FTP_USER") --password $(q "$FTP_PASS")"
  add_case "get.quindo.file.$S"    "$GIB"  "size:$OUT/get_quindo.bin:$GIB" "cd $(q "$OUT") && exec $QA get big.bin get_quindo.bin"
  add_case "put.quindo.$S"         "$GIB"  "size:$UP/put_quindo_$S.bin:$GIB" "exec $QA put $(q "$SRC") up/put_quindo_$S.bin"
  add_case "text.quindo.ascii.$S"  "$TEXT" "size:$OUT/text_quindo_ascii.txt:$TEXT" "cd $(q "$OUT") && exec $QA get text.txt text_quindo_ascii.txt --ascii"
  add_case "list.quindo.$S"        0       "-" "exec $QA list many"
done
# The program's own transfer path: an offscreen main window's batch, the progress display on.
for S in $SERVERS; do
  P=PORT_$(echo "$S" | tr a-z A-Z); P=${!P}
  QA="$(q "$QB") --host 127.0.0.1 --port $P --user $(q "$FTP_USER") --password $(q "$FTP_PASS")"
  add_case "get.quindowin.file.$S" "$GIB"  "size:$OUT/big.bin:$GIB" "cd $(q "$OUT") && exec $QA get-window big.bin"
  add_case "put.quindowin.$S"      "$GIB"  "size:$UP/big.bin:$GIB" "cd $(q "$(dirname "$SRC")") && exec $QA put-window big.bin up"
done
# 1,000 files of 4 KiB over one connection each: lftp's mget, curl with one URL
# per file (from a config file, so that it keeps its connection) and the
# window's batch. Each run starts from an empty directory and checks the count.
if [ -d "$DATA/small" ]; then
  for S in $SERVERS; do
    P=PORT_$(echo "$S" | tr a-z A-Z); P=${!P}
    U=URL_$S; U=${!U}
    QA="$(q "$QB") --host 127.0.0.1 --port $P --user $(q "$FTP_USER") --password $(q "$FTP_PASS")"
    cfg=$OUT/small_curl_$S.cfg
    for f in "$DATA"/small/*; do
      printf 'url = "%s/small/%s"\noutput = "%s"\n' "$U" "${f##*/}" "${f##*/}"
    done >"$cfg"
    for c in lftp.mget curl.K quindowin; do
      d=$(q "$OUT/small_$c")
      case $c in
        lftp.mget) run="lftp -c $(q "$LFTPSET; open $U; cd small; mget *.bin")" ;;
        curl.K)    run="curl -sS -K $(q "$cfg")" ;;
        quindowin) run="$QA get-window --all small" ;;
      esac
      add_case "small.$c.$S" 4096000 - "rm -rf $d && mkdir $d && cd $d && $run && [ \$(ls | wc -l) = 1000 ]"
    done
  done
fi
