#!/usr/bin/env bash
# Benchmark of a mailing: the program's own sending engine against Postfix's smtp-source (the
# ceiling), a Python smtplib loop and nodemailer with a pool of five, all to one smtp-sink on
# 127.0.0.1, on the same recipients table.
#
#   scripts/bench.sh [N]      N recipients (10000 by default); the program also runs 10·N once
#                             to compare its peak memory.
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
  tr '\r' '\n' <"$work/sink.out" | grep -o 'mesg=[0-9]*' | tail -1 | cut -d= -f2
}
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
check() { # name before after
  local got=$(( $3 - $2 ))
  if [ "$got" -eq "$n" ]; then echo "  sink received $got messages: ok"; else echo "  sink received $got messages: EXPECTED $n"; fi
}

"$bench" template >"$work/template.txt"
"$bench" make-db "$work/base.db" "$n"
cp "$work/base.db" "$work/program.db"
cp "$work/base.db" "$work/python.db"
$py - "$work/base.db" "$work/rows.json" <<'PYEOF'
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1]); db.row_factory = sqlite3.Row
json.dump([dict(r) for r in db.execute("SELECT * FROM Recipients")], open(sys.argv[2], "w"))
PYEOF
# smtp-source sends messages of the program's size: the size of a merged message as composed.
size="$($py - "$work/template.txt" <<'PYEOF'
import sys
from email.message import EmailMessage
subject, body = open(sys.argv[1], encoding="utf-8").read().split("\n", 1)
m = EmailMessage(); m["From"] = "Caf\u00e9 & Co 1 news <news@example.org>"; m["To"] = "user1@example.org"
m["Subject"] = subject; m.set_content(body, subtype="html")
print(len(m.as_bytes()))
PYEOF
)"

echo "Mailing of $n recipients, messages of about $size bytes, smtp-sink on 127.0.0.1:$port"
before="$(sink_messages)"; before="${before:-0}"

start=$(date +%s.%N)
/usr/sbin/smtp-source -d -s 1 -m "$n" -l "$size" -f news@example.org -t user@example.org "127.0.0.1:$port"
end=$(date +%s.%N)
after="$(sink_messages)"
source_rate=$($py -c "print('%.1f' % ($n / ($end - $start)))")
echo "smtp-source, one session:      $source_rate msg/s"; check smtp-source "$before" "$after"; before=$after

out="$("$bench" send "$work/program.db" "$port")"
after="$(sink_messages)"
program_rate=$(field rate "$out"); first_ms=$(field first_ms "$out"); probe_ms=$(field probe_ms "$out")
peak_n=$(field peak_kib "$out")
echo "Letterwind, one connection:    $program_rate msg/s  ($out)"; check program "$before" "$after"; before=$after
marked="$($py -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('SELECT count(*) FROM Recipients WHERE TavIsSent=-1 AND TavSendCount=1').fetchone()[0])" "$work/program.db")"
echo "  status columns marked: $marked"

out="$($py "$root/bench/python_peer.py" "$work/python.db" "$port" "$work/template.txt")"
after="$(sink_messages)"
python_rate=$(field rate "$out")
echo "Python smtplib loop:           $python_rate msg/s  ($out)"; check python "$before" "$after"; before=$after

out="$(NODE_PATH="$root/bench/node_modules" node "$root/bench/nodemailer_peer.js" "$work/rows.json" "$port" "$work/template.txt")"
after="$(sink_messages)"
node_rate=$(field rate "$out")
echo "nodemailer, pool of 5:         $node_rate msg/s  ($out)"; check nodemailer "$before" "$after"; before=$after

big=$(( n * 10 ))
"$bench" make-db "$work/big.db" "$big"
out="$("$bench" send "$work/big.db" "$port")"
peak_10n=$(field peak_kib "$out")
echo "Letterwind at $big recipients: $(field rate "$out") msg/s, peak $peak_10n KiB"
rm -f "$work/big.db"*

$py - <<PYEOF
program, source, python, node = $program_rate, $source_rate, $python_rate, $node_rate
peak_n, peak_10n = $peak_n, $peak_10n
def verdict(ok): return "met" if ok else "MISSED"
print()
print("Letterwind / smtp-source: %.2f  (target >= 0.7: %s)" % (program / source, verdict(program / source >= 0.7)))
print("Letterwind / Python loop: %.2f  (target >= 2: %s)" % (program / python, verdict(program / python >= 2)))
print("Letterwind / nodemailer:  %.2f  (target > 1: %s)" % (program / node, verdict(program > node)))
print("Time to first message: %s ms (of which %s ms waiting for the port check's one-second tick)" % ("$first_ms", "$probe_ms"))
print("Peak memory: %.1f MiB at $n, %.1f MiB at $big (target: within 64 MiB: %s)"
      % (peak_n / 1024, peak_10n / 1024, verdict(peak_10n - peak_n <= 64 * 1024)))
PYEOF
