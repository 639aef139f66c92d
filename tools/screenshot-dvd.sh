#!/usr/bin/env bash
# Makes the README's picture of DVD titles in the main window: a disc image made by
# tools/make_test_dvd.sh, chosen through the DVD source menu ("Select ISO File"), loaded with the
# DVD button (every title), the parameter panel unfolded, the subtitle chosen and the first title
# playing in the preview. Clipmoth runs under Xvfb and is driven with xdotool as a person would.
# Usage: tools/screenshot-dvd.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/dvd-titles.png)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/screenshot-common.sh
build=${1:-build}
out=${2:-docs/dvd-titles.png}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

tools/make_test_dvd.sh --label HOLIDAY_2024 "$work/dvd" >/dev/null

shot_program_folder "$build" "OutputDIR=/home/alex/Videos/Converted/"

export XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
export WORK="$work" PROGRAM="$work/Clipmoth/clipmoth" ISO="$work/dvd/disc.iso"
xvfb-run -a -s '-screen 0 1280x860x24' bash -c '
  set -e
  . "$SHOT_COMMON"
  "$PROGRAM" &
  pid=$!
  # The splash comes first; then the main window (the one 877 pixels wide).
  wid=$(find_window "^Clipmoth$" 877)
  [ -n "$wid" ] || { kill $pid; echo "the window did not appear" >&2; exit 1; }
  sleep 2
  # The source menu under the small arrow: "Select ISO File", then the image in the open dialog.
  xdotool mousemove --window "$wid" 154 62 click 1
  sleep 0.8
  xdotool key Down Down Return
  sleep 1.5
  xdotool type --delay 15 "$ISO"
  xdotool key Return
  sleep 1
  # The DVD button; the load-mode dialog offers every title: OK.
  xdotool mousemove --window "$wid" 72 62 click 1
  dialog=""
  for i in $(seq 1 50); do
    dialog=$(xdotool search --onlyvisible --name "^Load DVD$" 2>/dev/null | head -1 || true)
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  [ -n "$dialog" ] || { kill $pid; echo "the load-mode dialog did not appear" >&2; exit 1; }
  sleep 0.5
  xdotool mousemove --window "$dialog" 241 142 click 1
  sleep 3
  # Unfold the parameter panel, choose the English subtitle, and play the first title.
  xdotool mousemove --window "$wid" 438 499 click 1
  sleep 1
  xdotool mousemove --window "$wid" 804 643 click 1
  sleep 0.6
  xdotool key Down Return
  sleep 0.6
  xdotool mousemove --window "$wid" 45 341 click 1
  xdotool mousemove 5 5
  sleep 2.6
  import -window root "$WORK/screen.png"
  kill $pid
  wait $pid || true
'
shot_frame "$work/screen.png" "$out"
