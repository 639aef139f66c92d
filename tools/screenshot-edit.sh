#!/usr/bin/env bash
# Makes the README's picture of the edit dialog: Clipmoth started under Xvfb with three clips made
# by the ffmpeg program, the dialog opened from Edit, the end marker dragged in, the crop band pulled
# in, three effects typed in (SHOT_MODE=crop: the crop page left open), the dialog cut out of the screen.
# Usage: tools/screenshot-edit.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/edit-dialog.png)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/screenshot-common.sh
build=${1:-build}
out=${2:-docs/edit-dialog.png}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

shot_clip "Holiday at the lake.mp4" 1280x720 14
shot_clip "Birthday party.mkv" 640x480 9
shot_clip "Concert clip.mov" 960x540 6

shot_program_folder "$build"

export XDG_RUNTIME_DIR="$work/run"
export WORK="$work" PROGRAM="$work/Clipmoth/clipmoth" SHOT_MODE="${SHOT_MODE:-effects}"
xvfb-run -a -s '-screen 0 1280x860x24' bash ${SHOT_TRACE:+-x} -c '
  set -e
  . "$SHOT_COMMON"
  "$PROGRAM" "$WORK/Holiday at the lake.mp4" "$WORK/Birthday party.mkv" "$WORK/Concert clip.mov" &
  pid=$!
  main=$(find_window "^Clipmoth$" 877)
  [ -n "$main" ] || { kill $pid; echo "the main window did not appear" >&2; exit 1; }
  sleep 3
  # Edit_button on the tool band.
  xdotool mousemove --window "$main" 510 50 click 1
  edit=$(find_window "^Edit$" 750)
  [ -n "$edit" ] || { kill $pid; echo "the edit dialog did not appear" >&2; exit 1; }
  sleep 2
  # The end marker dragged in to about two thirds of the timeline.
  xdotool mousemove --window "$edit" 719 394 mousedown 1
  for x in 700 650 600 550 520; do xdotool mousemove --window "$edit" $x 394; sleep 0.05; done
  xdotool mouseup 1
  sleep 1
  # The crop page: the bottom-right handle of the rubber band pulled in.
  xdotool mousemove --window "$edit" 62 454 click 1
  sleep 0.5
  xdotool mousemove --window "$edit" 369 319 mousedown 1
  for d in 10 20 40 60 70; do xdotool mousemove --window "$edit" $((369 - d)) $((319 - d / 2)); sleep 0.05; done
  xdotool mouseup 1
  sleep 0.5
  if [ "$SHOT_MODE" != crop ]; then
    # Back to the effects: values typed into the edits of three tabs.
    xdotool mousemove --window "$edit" 176 454 click 1
    sleep 0.5
    set_effect() { # tab-x value
      xdotool mousemove --window "$edit" "$1" 485 click 1
      sleep 0.3
      xdotool mousemove --window "$edit" 110 532 click --repeat 3 1
      xdotool key ctrl+a type "$2"
      xdotool key Tab
      sleep 0.5
    }
    set_effect 201 140
    set_effect 127 60
    set_effect 44 20
  fi
  sleep 1
  xdotool mousemove --window "$edit" 5 5
  sleep 1
  import -window root "$WORK/screen.png"
  kill -TERM $pid
  wait $pid || true
'
shot_frame "$work/screen.png" "$out"
