#!/usr/bin/env bash
# Installs what the tests need, builds with warnings as errors and the sanitizers, runs every
# test, then fuzzes the readers of other programs' files for two minutes. Safe to run again: it
# only does what is missing.
set -euo pipefail
cd "$(dirname "$0")"
source tools/scripts/packages.sh
ostrel_install_packages "${OSTREL_BUILD_PACKAGES[@]}" "${OSTREL_TEST_PACKAGES[@]}"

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
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_WERROR=ON \
    -DOSTREL_TESTS=ON -DOSTREL_FAULT_POINTS=ON \
    -DOSTREL_UPDATE_PUBLIC_KEY="$PWD/tests/fixtures/update-key/ostrel-test.pub" >/dev/null
cmake --build build-test -j"$(nproc)"
(
    cd build-test
    ctest --output-on-failure -j"$(nproc)" 2>&1 | tee ctest.log
    grep -E 'tests passed|tests failed' ctest.log | tail -n 1
)

# 40 seconds for each of the three fuzz targets: two minutes in all.
tools/scripts/fuzz.sh 40
