# Sourced by test.sh (and the demo scripts): makes the local FireBird 3 server answer on
# 127.0.0.1 only, with the SYSDBA password that Ostrel uses by default. Quick when the server
# already answers with that password; otherwise configures, (re)starts and waits for it.
#
# Works as root or through sudo, with or without systemd.

OSTREL_FB_PASSWORD="${OSTREL_FB_PASSWORD:-vartenhol}"
OSTREL_FB_ETC=/etc/firebird/3.0
OSTREL_FB_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
# The engine's lock folder, shared by the server (user firebird) and embedded users (tests).
OSTREL_FB_LOCK_DIR=/tmp/firebird

_ostrel_fb_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

_ostrel_fb_answers() {
    ISC_USER= ISC_PASSWORD= fbsvcmgr 127.0.0.1:service_mgr user SYSDBA \
        password "$OSTREL_FB_PASSWORD" info_server_version >/dev/null 2>&1
}

_ostrel_fb_running() {
    pidof fbguard >/dev/null 2>&1 || pidof firebird >/dev/null 2>&1
}

_ostrel_fb_has_systemd() {
    [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1
}

_ostrel_fb_stop() {
    if _ostrel_fb_has_systemd; then
        _ostrel_fb_sudo systemctl stop firebird3.0 >/dev/null 2>&1 || true
    fi
    if _ostrel_fb_running && [ -x /etc/init.d/firebird3.0 ]; then
        _ostrel_fb_sudo /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
    fi
    local i
    for i in $(seq 1 50); do
        _ostrel_fb_running || return 0
        sleep 0.2
    done
    echo "FireBird server does not stop" >&2
    return 1
}

_ostrel_fb_start() {
    if _ostrel_fb_has_systemd && _ostrel_fb_sudo systemctl start firebird3.0 >/dev/null 2>&1; then
        return 0
    fi
    # Without systemd: what the package's init script does.
    _ostrel_fb_sudo install -d -o firebird -g firebird -m 0770 /run/firebird3.0
    _ostrel_fb_sudo rm -f /run/firebird3.0/firebird.pid
    _ostrel_fb_sudo start-stop-daemon --start --quiet --chuid firebird \
        --pidfile /run/firebird3.0/firebird.pid --exec /usr/sbin/fbguard -- \
        -daemon -forever -pidfile /run/firebird3.0/firebird.pid >/dev/null 2>&1
}

# Files that root created in the lock folder (embedded use, the password change) would keep
# the server, which runs as firebird, out of them.
_ostrel_fb_fix_lock_dir() {
    _ostrel_fb_sudo install -d -o firebird -g firebird -m 0770 "$OSTREL_FB_LOCK_DIR"
    _ostrel_fb_sudo chown -R firebird:firebird "$OSTREL_FB_LOCK_DIR"
    _ostrel_fb_sudo find "$OSTREL_FB_LOCK_DIR" -type f -exec chmod 0660 {} +
}

ostrel_start_firebird_server() {
    if ! command -v fbsvcmgr >/dev/null 2>&1 || [ ! -x /usr/sbin/fbguard ]; then
        echo "FireBird server or utilities missing (firebird3.0-server, firebird3.0-utils)" >&2
        return 1
    fi
    _ostrel_fb_answers && return 0

    echo "Configuring the FireBird server for 127.0.0.1 with the test SYSDBA password"
    _ostrel_fb_stop || return 1

    local conf="$OSTREL_FB_ETC/firebird.conf"
    local bind='^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*127\.0\.0\.1[[:space:]]*$'
    if ! grep -qE "$bind" "$conf"; then
        _ostrel_fb_sudo sed -i -E 's/^([[:space:]]*RemoteBindAddress[[:space:]]*=.*)$/#\1/' "$conf"
        echo "RemoteBindAddress = 127.0.0.1" | _ostrel_fb_sudo tee -a "$conf" >/dev/null
    fi

    # With the server stopped the security database is free for an embedded attachment.
    local quoted="${OSTREL_FB_PASSWORD//\'/\'\'}"
    if ! printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" \
        "$quoted" | _ostrel_fb_sudo env ISC_USER= ISC_PASSWORD= \
        isql-fb -q -user SYSDBA "$OSTREL_FB_SECURITY_DB" >/dev/null; then
        echo "Could not set the SYSDBA password" >&2
        return 1
    fi
    _ostrel_fb_sudo chown firebird:firebird "$OSTREL_FB_SECURITY_DB"
    _ostrel_fb_sudo chmod 0660 "$OSTREL_FB_SECURITY_DB"
    # Keep the package's copy of the password in step, as its maintenance scripts expect.
    if [ -f "$OSTREL_FB_ETC/SYSDBA.password" ]; then
        _ostrel_fb_sudo sed -i -E \
            "s/^[[:space:]]*ISC_PASSWORD=.*/ISC_PASSWORD=\"$OSTREL_FB_PASSWORD\"/" \
            "$OSTREL_FB_ETC/SYSDBA.password"
    fi
    _ostrel_fb_fix_lock_dir

    _ostrel_fb_start || true
    local i
    for i in $(seq 1 100); do
        if _ostrel_fb_answers; then
            echo "FireBird server answers on 127.0.0.1"
            return 0
        fi
        sleep 0.2
    done
    echo "FireBird server does not answer on 127.0.0.1" >&2
    return 1
}
