#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, runs every test, and checks the
# Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIPMOTH_WERROR=ON
cmake --build build
# One test more than there are processors: many tests spend part of their time waiting (a player
# keeping time, a stalled server, a window's timers), and the extra one keeps the processors busy.
ctest --test-dir build --output-on-failure -j "$(($(nproc) + 1))"
# The Debian package: built, checked, installed, run, removed.
tools/check-deb.sh build
