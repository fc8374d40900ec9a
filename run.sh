#!/usr/bin/env bash
# Installs what the program needs, builds a release build and starts Ostrel in the current
# folder (its settings file unistream_converter.ini is read from there).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/tools/scripts/packages.sh"
ostrel_install_packages "${OSTREL_BUILD_PACKAGES[@]}"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF >/dev/null
cmake --build "$here/build" -j"$(nproc)"
exec "$here/build/ostrel" "$@"
