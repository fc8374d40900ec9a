#!/usr/bin/env bash
# The real program's memory and idle CPU around a catch-up: a transfer database of N transfers
# on the local FireBird server, an empty journal, Ostrel started on the offscreen platform with
# its resume point at 0. Prints the peak resident set size (VmHWM) once the journal holds all N
# and the CPU the program used in the following idle seconds.
#
#   tools/scripts/catchup-figures.sh [BUILD_DIR] [TRANSFERS] [IDLE_SECONDS]
#
# With OSTREL_FIGURES_XVFB=1 in the environment, on a virtual X display (xvfb-run) instead.
# Defaults: build-rel6, 10000, 60. BUILD_DIR needs ostrel and tools/transferdb/ostrel-transferdb
# (a release build: cmake --build BUILD_DIR --target ostrel ostrel-transferdb); the journal's rows
# are counted with the sqlite3 command (package sqlite3).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$here/build-rel6}" && pwd)"
transfers="${2:-10000}"
idle="${3:-60}"

command -v sqlite3 >/dev/null || { echo "needs the sqlite3 command" >&2; exit 2; }
# shellcheck source=tools/scripts/firebird-server.sh
source "$here/tools/scripts/firebird-server.sh"
ostrel_start_firebird_server
export OSTREL_FB_PASSWORD

work="$(mktemp -d)"
db="/var/lib/firebird/3.0/data/ostrel-catchup-$$.fdb"
pid=""
finish() {
    if [ -n "$pid" ]; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    printf 'DROP DATABASE;\n' | ISC_USER=SYSDBA ISC_PASSWORD="$OSTREL_FB_PASSWORD" \
        isql-fb -q "127.0.0.1:$db" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap finish EXIT

echo "making $transfers transfers in 127.0.0.1:$db" >&2
"$build/tools/transferdb/ostrel-transferdb" --server 127.0.0.1 sample "$db" "$transfers"

mkdir -p "$work/home" "$work/tmp" "$work/shared"
cat >"$work/unistream_converter.ini" <<EOF
[Base]
path=$work/shared
srvDB=127.0.0.1
pathDB=$db
startSlipNum=0
userId=0

[Slip]
autoCheck=false
EOF

journal="$work/home/Zovar/db_local.sqlite"
rows() {
    sqlite3 -readonly "file:$journal?mode=ro" 'SELECT count(*) FROM transactions' 2>/dev/null \
        || echo 0
}
status() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

cd "$work"
if [ -n "${OSTREL_FIGURES_XVFB:-}" ]; then
    # On a virtual X display, as run.sh starts it without one; the program is xvfb-run's child.
    HOME="$work/home" TMPDIR="$work/tmp" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build/ostrel" >"$work/ostrel.out" 2>&1 &
    display=$!
    for _ in $(seq 1 100); do
        for child in $(pgrep -P "$display"); do
            [ "$(readlink "/proc/$child/exe")" = "$build/ostrel" ] && pid=$child
        done
        [ -n "$pid" ] && break
        sleep 0.1
    done
    [ -n "$pid" ] || { echo "Ostrel did not start under xvfb-run" >&2; exit 1; }
else
    HOME="$work/home" TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen \
        "$build/ostrel" >"$work/ostrel.out" 2>&1 &
    pid=$!
fi
started=$(date +%s.%N)
while [ "$(rows)" -lt "$transfers" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "Ostrel ended early:" >&2; tail "$work/ostrel.out" >&2; exit 1; }
    sleep 0.2
done
ended=$(date +%s.%N)
hwm=$(status VmHWM)
echo "at the end of the catch-up: VmRSS $(status VmRSS) kB, of it anonymous $(status RssAnon) kB, files $(status RssFile) kB" >&2
ticks=$(getconf CLK_TCK)
before=$(cpuTicks)
# The first seconds apart: what the catch-up left to do (the window's refreshes, the log).
sleep 5
tail=$(cpuTicks)
sleep $((idle - 5))
after=$(cpuTicks)
awk -v n="$transfers" -v s="$started" -v e="$ended" -v hwm="$hwm" -v rss="$(status VmRSS)" \
    -v cpu=$((after - before)) -v first=$((tail - before)) -v hz="$ticks" -v idle="$idle" 'BEGIN {
    printf "catch-up of %d transfers: %.1f s (from the start, window included)\n", n, e - s
    printf "peak RSS (VmHWM) after the catch-up: %.1f MB (%.1f MiB)\n", hwm * 1.024 / 1000, hwm / 1024
    printf "RSS after %d s idle: %.1f MB\n", idle, rss * 1.024 / 1000
    printf "idle CPU over %d s after it: %.3f %% of a core (%.2f s of CPU, %.2f s of it in the first 5 s)\n", idle, 100 * cpu / hz / idle, cpu / hz, first / hz
}'
