#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, runs every test, and checks the
# Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIPMOTH_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Debian package: built, checked, installed, run, removed.
tools/check-deb.sh build
