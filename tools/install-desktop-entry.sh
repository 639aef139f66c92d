#!/usr/bin/env bash
# Writes the per-user desktop entry and icon of Clipmoth for a program folder, so the desktop's
# menu starts it and offers it for video files. Run by the install step (or by hand):
#   tools/install-desktop-entry.sh PROGRAM_FOLDER [DATA_HOME]   (DATA_HOME defaults to ~/.local/share)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
folder="$(cd "$1" && pwd)"
data_home="${2:-${XDG_DATA_HOME:-$HOME/.local/share}}"
[ -x "$folder/clipmoth" ] || { echo "no clipmoth in $folder" >&2; exit 1; }
mkdir -p "$data_home/applications" "$data_home/icons/hicolor/256x256/apps" "$data_home/icons/hicolor/48x48/apps"
cp "$folder/clipmoth.png" "$data_home/icons/hicolor/256x256/apps/clipmoth.png"
cp "$folder/clipmoth-48.png" "$data_home/icons/hicolor/48x48/apps/clipmoth.png"
sed -e "s|@PROGRAM_FOLDER@|$folder|g" -e "s|@ICON@|clipmoth|g" "$here/data/clipmoth.desktop.in" \
  > "$data_home/applications/clipmoth.desktop"
command -v update-desktop-database > /dev/null && update-desktop-database -q "$data_home/applications" || true
echo "installed $data_home/applications/clipmoth.desktop"
