#!/usr/bin/env bash
# Installs what is needed, builds, and starts Clipmoth with the files given (relative names are
# taken from the folder this was started in).
set -euo pipefail
files=()
for f in "$@"; do files+=("$(realpath -m -- "$f")"); done
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target clipmoth
exec build/bin/clipmoth "${files[@]}"
