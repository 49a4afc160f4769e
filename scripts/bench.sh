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
# The program keeps the journal mode its user gave the recipients file, so each case runs twice:
# - with the file in WAL mode, where a status commit does not wait for the disk: against
#   smtp-source (at least 0.7 of its rate);
# - with the file in SQLite's default rollback journal, where each status commit waits for the
#   disk: against the single-row commits SQLite itself reaches on a copy of the same file in
#   the same folder (bench/sqlite_commits.py, half just before the program's run and half just
#   after it), at least 0.7 of that rate.
# The peers, the window against the engine and the memory at 10·N run on the WAL-mode file.
# The files live in a new folder under $TMPDIR (/tmp by default): the rollback-journal figures
# are those of that folder's disk.
#
#   scripts/bench.sh [N]      N recipients (10000 by default); the program also runs 10·N once
#                             per engine case and through the window to compare peak memory.
# Exits non-zero, saying so, when the sink did not get exactly N messages from a sender, the
# program did not mark every recipient or left the file in another journal mode.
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
journal_of() {
  $py -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('PRAGMA journal_mode').fetchone()[0])" "$1"
}
# Puts FILE in WAL mode, as a user would with the sqlite3 shell; the mode stays in the file.
make_wal() {
  [ "$($py -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('PRAGMA journal_mode=WAL').fetchone()[0])" "$1")" = wal ]
}
rate_of() { $py -c "print('%.1f' % ($1 / ($3 - $2)))"; }
# sqlite_commits FILE FIRST COUNT: SQLite's own single-row status commits on FILE; prints
# "SECONDS COMMITS".
sqlite_commits() {
  local out
  out="$($py "$root/bench/sqlite_commits.py" "$@")"
  echo "$(field seconds "$out") $(field commits "$out")"
}

"$bench" template >"$work/template.txt"
# Each recipient's own file for the merged attachment, and the 3 KB leaflet attached to all.
"$bench" make-db "$work/base-delete.db" "$n" "$work/files"
cp "$work/base-delete.db" "$work/base-wal.db"
make_wal "$work/base-wal.db"
head -c 3072 /dev/urandom >"$work/leaflet.pdf"
$py - "$work/base-delete.db" "$work/rows.json" <<'PYEOF'
import json, sqlite3, sys
db = sqlite3.connect(sys.argv[1]); db.row_factory = sqlite3.Row
json.dump([dict(r) for r in db.execute("SELECT * FROM Recipients")], open(sys.argv[2], "w"))
PYEOF
# SQLite's reference: this many commits for each case, half before and half after the program's run.
ref_half=$(( n < 2 ? 1 : n < 1000 ? n / 2 : 500 ))

declare -A label opts peer_opts size source program sqlite_rate python node peak peak10 wait_ms
cases=(plain static merged window)
modes=(wal delete)
label[plain]="HTML body, no attachment"
label[static]="with a static 3 KB attachment"
label[merged]="with a merged attachment (3 KB)"
label[window]="static attachment, sending window"
opts[plain]=""; opts[static]="--static $work/leaflet.pdf"; opts[merged]="--merged Attachment"
opts[window]="--static $work/leaflet.pdf --window"
peer_opts[plain]=""; peer_opts[static]="--static $work/leaflet.pdf"; peer_opts[merged]="--merged Attachment"

# run_program CASE MODE: the program's mailing of the case on a fresh copy of the MODE file.
run_program() {
  local c=$1 mode=$2 out m j
  cp "$work/base-$mode.db" "$work/program.db"
  # shellcheck disable=SC2086
  out="$("$bench" send "$work/program.db" "$port" ${opts[$c]} 2>"$work/stderr.txt")" || cat "$work/stderr.txt"
  program[$c,$mode]=$(field rate "$out"); peak[$c,$mode]=$(field peak_kib "$out"); wait_ms[$c,$mode]=$(field probe_ms "$out")
  echo "  Letterwind, one connection:  ${program[$c,$mode]} msg/s  ($(tr '\n' ' ' <<<"$out"))"; check "Letterwind ($c, $mode)" "$n"
  m="$(marked "$work/program.db")"
  if [ "$m" -eq "$n" ]; then echo "    status columns marked: $m"; else
    echo "    !!! status columns marked: $m, EXPECTED $n !!!"; failures+=("Letterwind ($c, $mode): $m of $n marked"); fi
  j="$(journal_of "$work/program.db")"
  if [ "$j" = "$mode" ]; then echo "    journal mode kept: $j"; else
    echo "    !!! journal mode now $j, EXPECTED $mode !!!"; failures+=("Letterwind ($c, $mode): journal mode now $j"); fi
  rm -f "$work/program.db"*
}

echo "Mailing of $n recipients, smtp-sink on 127.0.0.1:$port, files in $work"
sink_before="$(sink_messages)"
for c in "${cases[@]}"; do
  echo
  echo "== ${label[$c]}"
  # smtp-source sends the program's own first message of the case, of its size.
  # shellcheck disable=SC2086
  size[$c]="$("$bench" sample "$work/base-delete.db" "$work/sample-$c.eml" ${opts[$c]/--window/})"
  start=$(date +%s.%N)
  TIMEFORMAT='%U %S'
  { time /usr/sbin/smtp-source -d -s 1 -m "$n" -F "$work/sample-$c.eml" -f news@example.org -t user@example.org "127.0.0.1:$port" ; } 2>"$work/time.txt"
  end=$(date +%s.%N)
  source[$c]=$(rate_of "$n" "$start" "$end")
  source_cpu=$($py -c "import sys; u, s = open(sys.argv[1]).read().split()[-2:]; print('%.0f' % ((float(u) + float(s)) * 1e6 / $n))" "$work/time.txt")
  echo "  smtp-source, one session:    ${source[$c]} msg/s  (messages of ${size[$c]} bytes, $source_cpu µs of processor time per message)"; check "smtp-source ($c)" "$n"

  echo " - recipients file in WAL mode"
  run_program "$c" wal
  if [ "$c" != window ]; then
    cp "$work/base-wal.db" "$work/python.db"
    # shellcheck disable=SC2086
    out="$($py "$root/bench/python_peer.py" "$work/python.db" "$port" "$work/template.txt" ${peer_opts[$c]})"
    python[$c]=$(field rate "$out")
    echo "  Python smtplib loop:         ${python[$c]} msg/s  ($out)"; check "Python ($c)" "$n"
    rm -f "$work/python.db"*
    # shellcheck disable=SC2086
    out="$(NODE_PATH="$root/bench/node_modules" node "$root/bench/nodemailer_peer.js" "$work/rows.json" "$port" "$work/template.txt" ${peer_opts[$c]})"
    node[$c]=$(field rate "$out")
    echo "  nodemailer, pool of 5:       ${node[$c]} msg/s  ($out)"; check "nodemailer ($c)" "$n"
  fi

  echo " - recipients file in the rollback journal"
  cp "$work/base-delete.db" "$work/reference.db"
  read -r before_s before_n <<<"$(sqlite_commits "$work/reference.db" 1 "$ref_half")"
  run_program "$c" delete
  read -r after_s after_n <<<"$(sqlite_commits "$work/reference.db" $(( ref_half + 1 )) "$ref_half")"
  rm -f "$work/reference.db"*
  sqlite_rate[$c]=$(rate_of $(( before_n + after_n )) 0 "$($py -c "print($before_s + $after_s)")")
  echo "  SQLite, one commit a row:    ${sqlite_rate[$c]} commits/s  ($before_n before the program: $(rate_of "$before_n" 0 "$before_s")/s, $after_n after it: $(rate_of "$after_n" 0 "$after_s")/s)"
done
# The window sends the static-attachment mailing: it is compared with that case's peers.
python[window]=${python[static]}; node[window]=${node[static]}

big=$(( n * 10 ))
echo
echo "== memory at $big recipients (WAL mode)"
"$bench" make-db "$work/big.db" "$big"
make_wal "$work/big.db"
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
  for mode in "${modes[@]}"; do
    if [ "$mode" = wal ]; then ref=${source[$c]}; else ref=${sqlite_rate[$c]}; fi
    echo "$c|$mode|${label[$c]}|${size[$c]}|$ref|${program[$c,$mode]:-0}|${python[$c]}|${node[$c]}|${peak[$c,$mode]:-0}|${peak10[$c]:-}|${wait_ms[$c,$mode]:-}" >>"$summary"
  done
done
$py - "$summary" "$n" "$big" <<'PYEOF'
import sys
rows = [l.rstrip("\n").split("|") for l in open(sys.argv[1])]
n, big = sys.argv[2], sys.argv[3]
def verdict(ok): return "MET" if ok else "MISSED"
journal = {"wal": "WAL", "delete": "rollback"}
reference = {"wal": "smtp-source", "delete": "SQLite commits"}
print()
print("Against the target of each journal mode: WAL at least 0.7 of smtp-source's rate, the rollback")
print("journal at least 0.7 of the single-row commits SQLite reaches on a copy of the file.")
print("%-36s %-8s %7s %8s %9s %-14s %6s %8s  %s" % ("case (%s recipients)" % n, "journal", "bytes", "msg/s",
                                                   "reference", "", "ratio", "wait ms", "target 0.7"))
rate = {}
for c, mode, label, size, ref, program, python, node, peak, peak10, wait in rows:
    ref, program = float(ref), float(program)
    rate[c, mode] = program
    print("%-36s %-8s %7s %8.1f %9.1f %-14s %6.2f %8s  %s" % (label, journal[mode], size, program, ref,
                                                             reference[mode], program / ref, wait,
                                                             verdict(program >= 0.7 * ref)))
print()
print("With the file in WAL mode, against the peers:")
for c, mode, label, size, ref, program, python, node, peak, peak10, wait in rows:
    if mode != "wal":
        continue
    program, python, node = float(program), float(python), float(node)
    print("%-36s Python >= 2: %-6s (%.2f)  nodemailer > 1: %-6s (%.2f)"
          % (label, verdict(program / python >= 2), program / python, verdict(program > node), program / node))
for mode in ("wal", "delete"):
    window, engine = rate["window", mode], rate["static", mode]
    print("Sending window / engine alone (static attachment, %s): %.2f  (within 15%%: %s)"
          % (journal[mode], window / engine, verdict(window >= 0.85 * engine)))
for c, mode, label, size, ref, program, python, node, peak, peak10, wait in rows:
    if peak10 and mode == "wal":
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
