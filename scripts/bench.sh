#!/usr/bin/env bash
# Benchmark of a mailing as users send it, case by case: the program against Postfix's
# smtp-source (the ceiling: one session sending the program's own message, as a file, to the
# same sink), a Python smtplib loop and nodemailer with a pool of five, all to one smtp-sink on
# 127.0.0.1, on the same recipients table.
#
# Cases: the merged HTML body alone; the same with a static attachment of 3 KB; with a merged
# attachment (each recipient's own file, named by a field); the static-attachment mailing
# driven through the sending window (offscreen) instead of the engine alone.
#
#   scripts/bench.sh [N]      N recipients (10000 by default); the program also runs 10·N once
#                             per engine case and through the window to compare peak memory.
# Exits non-zero, saying so, when the sink did not get exactly N messages from a sender or the
# program did not mark every recipient.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
n="${1:-10000}"
build="${LETTERWIND_BENCH_BUILD_DIR:-$root/build-bench}"
py=/usr/bin/python3

"$root/scripts/install-deps.sh"
if ! command -v npm >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
if [ ! -d "$root/bench/node_modules/nodemailer" ]; then
  npm install --prefix "$root/bench" --no-save --no-package-lock --no-audit --no-fund nodemailer >/dev/null
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLETTERWIND_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target letterwind_bench -j "$(nproc)" >/dev/null
bench="$build/bench/letterwind_bench"
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d)"
sink_pid=""
cleanup() {
  [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port="$($py -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
sink_user=(); [ "$(id -u)" -eq 0 ] && sink_user=(-u nobody)
/usr/sbin/smtp-sink -c "${sink_user[@]}" "127.0.0.1:$port" 256 >"$work/sink.out" 2>&1 &
sink_pid=$!
for _ in $(seq 50); do
  $py -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && break
  sleep 0.1
done

# Messages the sink has taken so far (it prints its counters as sessions end).
sink_messages() {
  sleep 0.5
  local m; m="$(tr '\r' '\n' <"$work/sink.out" | grep -o 'mesg=[0-9]*' | tail -1 | cut -d= -f2)"
  echo "${m:-0}"
}
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2" | head -1; }
failures=()
sink_before=0
# check WHO EXPECTED: the sink got exactly EXPECTED messages since the last check.
check() {
  local after got
  after="$(sink_messages)"; got=$(( after - sink_before )); sink_before=$after
  if [ "$got" -eq "$2" ]; then
    echo "    sink received $got messages: ok"
  else
    echo "    !!! sink received $got messages from $1: EXPECTED $2 !!!"
    failures+=("$1: sink received $got of $2 messages")
  fi
}
marked() {
  $py -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT count(*) FROM Recipients WHERE TavIsSent=1 AND TavSendCount=1').fetchone()[0])" "$1"
}
rate_of() { $py -c "print('%.1f' % ($1 / ($3 - $2)))"; }

"$bench" template >"$work/template.txt"
# Each recipient's own file for the merged attachment, and the 3 KB leaflet attached to all.
"$bench" make-db "$work/base.db" "$n" "$work/files"
head -c 3072 /dev/urandom >"$work/leaflet.pdf"
$py - "$work/base.db" "$work/rows.json" <<'PYEOF'
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1]); db.row_factory = sqlite3.Row
json.dump([dict(r) for r in db.execute("SELECT * FROM Recipients")], open(sys.argv[2], "w"))
PYEOF

declare -A label opts peer_opts size source program python node peak peak10 wait_ms
cases=(plain static merged window)
label[plain]="HTML body, no attachment"
label[static]="with a static 3 KB attachment"
label[merged]="with a merged attachment (3 KB)"
label[window]="static attachment, sending window"
opts[plain]=""; opts[static]="--static $work/leaflet.pdf"; opts[merged]="--merged Attachment"
opts[window]="--static $work/leaflet.pdf --window"
peer_opts[plain]=""; peer_opts[static]="--static $work/leaflet.pdf"; peer_opts[merged]="--merged Attachment"

echo "Mailing of $n recipients, smtp-sink on 127.0.0.1:$port"
sink_before="$(sink_messages)"
for c in "${cases[@]}"; do
  echo
  echo "== ${label[$c]}"
  # smtp-source sends the program's own first message of the case, of its size.
  # shellcheck disable=SC2086
  size[$c]="$("$bench" sample "$work/base.db" "$work/sample-$c.eml" ${opts[$c]/--window/})"
  start=$(date +%s.%N)
  TIMEFORMAT='%U %S'
  { time /usr/sbin/smtp-source -d -s 1 -m "$n" -F "$work/sample-$c.eml" -f news@example.org -t user@example.org "127.0.0.1:$port" ; } 2>"$work/time.txt"
  end=$(date +%s.%N)
  source[$c]=$(rate_of "$n" "$start" "$end")
  source_cpu=$($py -c "import sys; u, s = open(sys.argv[1]).read().split()[-2:]; print('%.0f' % ((float(u) + float(s)) * 1e6 / $n))" "$work/time.txt")
  echo "  smtp-source, one session:    ${source[$c]} msg/s  (messages of ${size[$c]} bytes, $source_cpu µs of processor time per message)"; check "smtp-source ($c)" "$n"

  cp "$work/base.db" "$work/program.db"
  # shellcheck disable=SC2086
  out="$("$bench" send "$work/program.db" "$port" ${opts[$c]} 2>"$work/stderr.txt")" || cat "$work/stderr.txt"
  program[$c]=$(field rate "$out"); peak[$c]=$(field peak_kib "$out"); wait_ms[$c]=$(field probe_ms "$out")
  echo "  Letterwind, one connection:  ${program[$c]} msg/s  ($(tr '\n' ' ' <<<"$out"))"; check "Letterwind ($c)" "$n"
  m="$(marked "$work/program.db")"
  if [ "$m" -eq "$n" ]; then echo "    status columns marked: $m"; else
    echo "    !!! status columns marked: $m, EXPECTED $n !!!"; failures+=("Letterwind ($c): $m of $n marked"); fi

  [ "$c" = window ] && continue
  cp "$work/base.db" "$work/python.db"
  # shellcheck disable=SC2086
  out="$($py "$root/bench/python_peer.py" "$work/python.db" "$port" "$work/template.txt" ${peer_opts[$c]})"
  python[$c]=$(field rate "$out")
  echo "  Python smtplib loop:         ${python[$c]} msg/s  ($out)"; check "Python ($c)" "$n"
  # shellcheck disable=SC2086
  out="$(NODE_PATH="$root/bench/node_modules" node "$root/bench/nodemailer_peer.js" "$work/rows.json" "$port" "$work/template.txt" ${peer_opts[$c]})"
  node[$c]=$(field rate "$out")
  echo "  nodemailer, pool of 5:       ${node[$c]} msg/s  ($out)"; check "nodemailer ($c)" "$n"
done
# The window sends the static-attachment mailing: it is compared with that case's peers.
python[window]=${python[static]}; node[window]=${node[static]}

big=$(( n * 10 ))
echo
echo "== memory at $big recipients"
"$bench" make-db "$work/big.db" "$big"
for c in plain static window; do
  cp "$work/big.db" "$work/big-run.db"
  # shellcheck disable=SC2086
  out="$("$bench" send "$work/big-run.db" "$port" ${opts[$c]} 2>"$work/stderr.txt")" || cat "$work/stderr.txt"
  peak10[$c]=$(field peak_kib "$out")
  echo "  ${label[$c]}: $(field rate "$out") msg/s, peak ${peak10[$c]} KiB"; check "Letterwind at $big ($c)" "$big"
  rm -f "$work/big-run.db"*
done
rm -f "$work/big.db"*

summary="$work/summary.txt"
for c in "${cases[@]}"; do
  echo "$c|${label[$c]}|${size[$c]}|${source[$c]}|${program[$c]:-0}|${python[$c]}|${node[$c]}|${peak[$c]:-0}|${peak10[$c]:-}|${wait_ms[$c]:-}" >>"$summary"
done
$py - "$summary" "$n" "$big" <<'PYEOF'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
n, big = sys.argv[2], sys.argv[3]
def verdict(ok): return "met" if ok else "MISSED"
print()
print("%-36s %7s %8s %8s %6s %8s %8s %8s" % ("case (%s recipients)" % n, "bytes", "msg/s", "source", "ratio",
                                              "/Python", "/node", "wait ms"))
rate = {}
for c, label, size, source, program, python, node, peak, peak10, wait in rows:
    source, program, python, node = float(source), float(program), float(python), float(node)
    rate[c] = program
    print("%-36s %7s %8.1f %8.1f %6.2f %8.2f %8.2f %8s" % (label, size, program, source, program / source,
                                                             program / python, program / node, wait))
print()
for c, label, size, source, program, python, node, peak, peak10, wait in rows:
    source, program, python, node = float(source), float(program), float(python), float(node)
    print("%-36s smtp-source >= 0.7: %-6s  Python >= 2: %-6s  nodemailer > 1: %s"
          % (label, verdict(program / source >= 0.7), verdict(program / python >= 2), verdict(program > node)))
window, engine = rate["window"], rate["static"]
print("Sending window / engine alone (static attachment): %.2f  (within 15%%: %s)"
      % (window / engine, verdict(window >= 0.85 * engine)))
for c, label, size, source, program, python, node, peak, peak10, wait in rows:
    if peak10:
        print("Peak memory, %s: %.1f MiB at %s, %.1f MiB at %s (within 64 MiB: %s)"
              % (label, int(peak) / 1024, n, int(peak10) / 1024, big, verdict(int(peak10) - int(peak) <= 64 * 1024)))
PYEOF
echo "The wait for the server's port (checked once a second, \"wait ms\") is left out of every rate."
echo "The machine's load while it ran (1, 5 and 15 minutes): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

if [ "${#failures[@]}" -ne 0 ]; then
  echo
  echo "!!! BENCHMARK FAILED: the sink or the table did not get what was sent !!!"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
