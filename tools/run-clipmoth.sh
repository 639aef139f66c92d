#!/usr/bin/env bash
# Installs what is needed, builds, and starts Clipmoth.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -x build/bin/clipmoth ]; then
  exec build/bin/clipmoth "$@"
fi
# Until the main window lands, the command-line tool is what there is to start.
exec build/bin/clipmoth-cli "${@:-profiles}"
