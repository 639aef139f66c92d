#!/usr/bin/env bash
# Builds Clipmoth and installs it for this user, with its desktop menu entry:
#   tools/install-clipmoth.sh [PROGRAM_FOLDER]      (default ~/.local/opt/clipmoth)
# The uninstaller in the program folder (or the entry's "Uninstall Clipmoth" action) removes it.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${1:-$HOME/.local/opt/clipmoth}"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
cmake --install build --prefix "$prefix"
echo "Clipmoth is installed in $prefix; start it from the desktop menu or with $prefix/clipmoth"
