# Sourced by run.sh and test.sh: installs the Debian packages that are missing, quietly.
ostrel_install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What every build needs, whichever Qt.
OSTREL_BUILD_PACKAGES=(build-essential cmake pkg-config libsodium-dev firebird3.0-server
    firebird3.0-utils xvfb xauth)

# Qt 6 (the default where it is found) and Qt 5.15, each with its SQLite and FireBird drivers,
# the translations of its standard dialogs and, for Qt 6, the codecs of Core5Compat.
OSTREL_QT6_PACKAGES=(qt6-base-dev qt6-base-dev-tools qt6-5compat-dev libqt6sql6-sqlite
    libqt6sql6-ibase qt6-translations-l10n qt6-qpa-plugins)
OSTREL_QT5_PACKAGES=(qtbase5-dev libqt5sql5-sqlite libqt5sql5-ibase qttranslations5-l10n)

# What test.sh needs besides: clang with libFuzzer and its sanitizer runtimes for the fuzz
# targets, the locale sources for the receipts' run under a Russian locale, minisign to sign
# the updates of the tests, and libfaketime for the fault test's clock set back.
OSTREL_TEST_PACKAGES=(clang-14 libclang-rt-14-dev locales minisign faketime)
