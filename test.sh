#!/usr/bin/env bash
# Installs what the tests need, then builds with warnings as errors and the sanitizers, once with
# Qt 5.15 (build-test/) and once with Qt 6 (build-test-qt6/), and runs every test with each (the
# fault test only with the first: it is long and tests the program's steps, not Qt's), then
# fuzzes the readers of other programs' files for two minutes. Safe to run again: it only does
# what is missing.
set -euo pipefail
cd "$(dirname "$0")"
source tools/scripts/packages.sh
ostrel_install_packages "${OSTREL_BUILD_PACKAGES[@]}" "${OSTREL_QT5_PACKAGES[@]}" \
    "${OSTREL_QT6_PACKAGES[@]}" "${OSTREL_TEST_PACKAGES[@]}"

if [ -f tools/scripts/firebird-server.sh ]; then
    source tools/scripts/firebird-server.sh
    ostrel_start_firebird_server
fi

# The receipts are also tested under the cashiers' own locale, whose decimal comma the C library
# would print.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    if [ "$(id -u)" -eq 0 ]; then localedef -i ru_RU -f UTF-8 ru_RU.UTF-8; else sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8; fi
fi

# The tests' update key: its secret half is in the repository, so it proves nothing outside them.
# build_and_test <folder> <Qt major> [ctest options]
build_and_test() {
    local folder="$1" qt="$2"
    shift 2
    echo "== Qt $qt: $folder"
    cmake -S . -B "$folder" -DOSTREL_QT="$qt" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON \
        -DOSTREL_WERROR=ON -DOSTREL_TESTS=ON -DOSTREL_FAULT_POINTS=ON \
        -DOSTREL_UPDATE_PUBLIC_KEY="$PWD/tests/fixtures/update-key/ostrel-test.pub" >/dev/null
    cmake --build "$folder" -j"$(nproc)"
    (
        cd "$folder"
        ctest --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee ctest.log
        grep -E 'tests passed|tests failed' ctest.log | tail -n 1
    )
}
build_and_test build-test 5
build_and_test build-test-qt6 6 -E '^tst_faults$'

# 40 seconds for each of the three fuzz targets: two minutes in all.
tools/scripts/fuzz.sh 40
