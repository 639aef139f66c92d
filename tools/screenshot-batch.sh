#!/usr/bin/env bash
# Makes the README's picture of a running batch, and walks through a conversion as a person does:
# Clipmoth started under Xvfb with three clips, the Convert button clicked with the mouse, the
# window taken while two jobs run, then the batch waited out and its three files checked with
# ffprobe. Exits non-zero when a file is missing or does not play.
# Usage: tools/screenshot-batch.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/converting.png)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/screenshot-common.sh
build=${1:-build}
out=${2:-docs/converting.png}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
# The output folder the picture shows: a user's videos folder, made for the run.
videos=/tmp/Videos
converted="$videos/Converted"
[ -e "$videos" ] && { echo "$videos is in the way: remove it first" >&2; exit 1; }
trap 'rm -rf "$work" "$videos"' EXIT
mkdir -m 700 "$work/run"
mkdir -p "$converted"

# Long enough that the batch is still running when the picture is taken.
shot_clip "Holiday at the lake.mp4" 1920x1080 40 30 ultrafast
shot_clip "Birthday party.mkv" 1280x720 40 30 ultrafast
shot_clip "Concert clip.mov" 960x540 20 30 ultrafast

# The output folder, no completion sound, two jobs at once.
shot_program_folder "$build" "OutputDIR=$converted/" "Sound=0" "BatchCount=2"

export XDG_RUNTIME_DIR="$work/run"
export WORK="$work" CONVERTED="$converted" PROGRAM="$work/Clipmoth/clipmoth"
xvfb-run -a -s '-screen 0 1280x860x24' bash -c '
  set -e
  . "$SHOT_COMMON"
  "$PROGRAM" "$WORK/Holiday at the lake.mp4" "$WORK/Birthday party.mkv" "$WORK/Concert clip.mov" &
  pid=$!
  wid=$(find_window "^Clipmoth$" 877)
  [ -n "$wid" ] || { kill $pid; echo "the window did not appear" >&2; exit 1; }
  sleep 3
  # The Convert button, bottom right.
  xdotool mousemove --window "$wid" 791 436 click 1
  xdotool mousemove 5 5
  sleep 8
  import -window root "$WORK/screen.png"
  # The batch ends with the question whether to open the output folder; then the program is asked
  # to end, as the desktop does at logout.
  for i in $(seq 1 600); do
    [ "$(ls "$CONVERTED" | grep -vc "\.part$" || true)" -ge 3 ] && \
      ! ls "$CONVERTED" | grep -q "\.part$" && break
    sleep 1
  done
  sleep 2
  kill -TERM $pid
  wait $pid
'
shot_frame "$work/screen.png" "$out"

# The walk-through's check: three files, each one with a picture and a length.
n=0
for f in "$converted"/*; do
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  echo "converted: $(basename "$f") ${d}s"
  n=$((n + 1))
done
[ "$n" -eq 3 ] || { echo "expected 3 converted files, found $n" >&2; exit 1; }
