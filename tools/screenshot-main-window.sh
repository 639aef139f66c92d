#!/usr/bin/env bash
# Makes the README's picture of the main window: Clipmoth started under Xvfb with three clips
# made by the ffmpeg program, the parameter panel unfolded, the window cut out of the screen.
# Usage: tools/screenshot-main-window.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/main-window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/screenshot-common.sh
build=${1:-build}
out=${2:-docs/main-window.png}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

# Three short clips of different sizes and lengths, named like a phone user's files.
shot_clip "Holiday at the lake.mp4" 1280x720 14
shot_clip "Birthday party.mkv" 640x480 9
shot_clip "Concert clip.mov" 960x540 6

# The picture shows a user's output folder.
shot_program_folder "$build" "OutputDIR=/home/alex/Videos/Converted/"

export XDG_RUNTIME_DIR="$work/run"
export WORK="$work" PROGRAM="$work/Clipmoth/clipmoth"
xvfb-run -a -s '-screen 0 1280x860x24' bash -c '
  set -e
  . "$SHOT_COMMON"
  "$PROGRAM" "$WORK/Holiday at the lake.mp4" "$WORK/Birthday party.mkv" "$WORK/Concert clip.mov" &
  pid=$!
  # The splash comes first; then the main window (the one 877 pixels wide).
  wid=$(find_window "^Clipmoth$" 877)
  [ -n "$wid" ] || { kill $pid; echo "the window did not appear" >&2; exit 1; }
  sleep 3
  # Unfold the parameter panel with the bar at the foot of the window.
  xdotool mousemove --window "$wid" 438 499 click 1
  xdotool mousemove 5 5
  sleep 1.5
  import -window root "$WORK/screen.png"
  kill $pid
  wait $pid || true
'
shot_frame "$work/screen.png" "$out"
