#!/usr/bin/env bash
# Installs what the program needs, builds a release build in build/ and starts Ostrel.
#
#   ./run.sh            the demo: a workspace in ./demo with a FireBird transfer database on
#                       the local server, the register emulator and the demo feeder in the
#                       background; they stop when Ostrel is closed
#   ./run.sh --reset    the same, starting from an empty demo workspace and database
#   ./run.sh --real     Ostrel alone in the current folder, against a real installation (its
#                       settings file unistream_converter.ini is read from there)
#
# Built with Qt 6; with OSTREL_QT=5 in the environment, with Qt 5.15.
#
# Without a display (no $DISPLAY) Ostrel runs under xvfb-run. Safe to run again: it only
# installs and builds what is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

mode=demo
case "${1:-}" in
--real) mode=real; shift ;;
--reset) mode=reset; shift ;;
--demo | "") ;;
-h | --help)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
*)
    echo "Unknown option $1 (try --help)" >&2
    exit 2
    ;;
esac

source "$here/tools/scripts/packages.sh"
# Qt 6 by default; OSTREL_QT=5 ./run.sh builds with Qt 5.15 instead.
qt="${OSTREL_QT:-}"
case "$qt" in
5) ostrel_install_packages "${OSTREL_BUILD_PACKAGES[@]}" "${OSTREL_QT5_PACKAGES[@]}" ;;
"" | 6) ostrel_install_packages "${OSTREL_BUILD_PACKAGES[@]}" "${OSTREL_QT6_PACKAGES[@]}" ;;
*)
    echo "OSTREL_QT must be 5 or 6" >&2
    exit 2
    ;;
esac
# The demo trusts the repository's test key for updates; a real desk's build trusts only the
# publisher's key, which it is given by whoever builds it (docs/INSTALL.md), so none here.
update_key=""
[ "$mode" != real ] && update_key="$here/tests/fixtures/update-key/ostrel-test.pub"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF -DOSTREL_QT="$qt" \
    -DOSTREL_UPDATE_PUBLIC_KEY="$update_key" >/dev/null
if ! cmake --build "$here/build" -j"$(nproc)" >"$here/build/build.log" 2>&1; then
    tail -n 40 "$here/build/build.log" >&2
    echo "The build failed; the whole output is in build/build.log" >&2
    exit 1
fi

# Without a display the window goes to a virtual one.
display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi

if [ "$mode" = real ]; then
    exec "${display[@]}" "$here/build/ostrel" "$@"
fi

# ---- the demo ----
source "$here/tools/scripts/firebird-server.sh"
ostrel_start_firebird_server

demo="$here/demo"
# The server creates and reads the file as its own user, so it lives in the server's folder;
# the name keeps two clones of the project apart.
dbfile="/var/lib/firebird/3.0/data/ostrel-demo-$(printf %s "$here" | md5sum | cut -c1-8).fdb"
feeder="$here/build/tools/demofeeder/ostrel-demo-feeder"
emulator="$here/build/tools/registeremulator/ostrel-register-emulator"
export OSTREL_FB_PASSWORD

if [ "$mode" = reset ]; then
    echo "Removing the demo workspace and its transfer database"
    printf 'DROP DATABASE;\n' | ISC_USER=SYSDBA ISC_PASSWORD="$OSTREL_FB_PASSWORD" \
        isql-fb -q "127.0.0.1:$dbfile" >/dev/null 2>&1 || true
    rm -rf "$demo"
fi

mkdir -p "$demo/logs" "$demo/home" "$demo/tmp"
"$feeder" --server 127.0.0.1 --database "$dbfile" prepare "$demo"

pids=()
stop_all() {
    local pid i
    for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        for i in $(seq 1 30); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        # The FireBird client library catches SIGTERM and may keep the process alive.
        kill -KILL -- "-$pid" 2>/dev/null || true
    done
    pids=()
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Each in a process group of its own, so that a stop reaches its children too (xvfb-run).
setsid "$emulator" --shared "$demo/shared" --journal "$demo/register" --shift-open \
    >>"$demo/logs/register-emulator.log" 2>&1 &
pids+=($!)
disown $!
# The feeder tells on the terminal what arrives.
setsid "$feeder" --server 127.0.0.1 --database "$dbfile" --shared "$demo/shared" \
    --interval "${OSTREL_DEMO_INTERVAL:-20000}" feed &
pids+=($!)
disown $!

cat <<EOF
Ostrel demo in $demo
  transfer database   127.0.0.1:$dbfile
  shared folder       $demo/shared
  register emulator   $demo/register/journal.txt, slips in $demo/register/slip-*.html
  Ostrel's journal    $demo/home/Zovar/db_local.sqlite, log in $demo/logs/ostrel.log
A new operation arrives every ${OSTREL_DEMO_INTERVAL:-20000} ms.
Close the Ostrel window (or press Ctrl+C here) to stop the demo.
EOF

# HOME points into the workspace: the demo's journal never touches a real one. The X
# authority file stays the user's.
(
    cd "$demo"
    export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
    export HOME="$demo/home" TMPDIR="$demo/tmp"
    exec setsid "${display[@]}" "$here/build/ostrel" "$@" >>"$demo/logs/ostrel.log" 2>&1
) &
ostrel=$!
pids+=("$ostrel")
wait "$ostrel" || true
echo "Ostrel has ended; stopping the emulator and the feeder"
