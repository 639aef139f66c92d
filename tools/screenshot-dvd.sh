#!/usr/bin/env bash
# Makes the README's picture of DVD titles in the main window: a disc image made by
# tools/make_test_dvd.sh, chosen through the DVD source menu ("Select ISO File"), loaded with the
# DVD button (every title), the parameter panel unfolded, the subtitle chosen and the first title
# playing in the preview. Clipmoth runs under Xvfb and is driven with xdotool as a person would.
# Usage: tools/screenshot-dvd.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/dvd-titles.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/dvd-titles.png}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

tools/make_test_dvd.sh --label HOLIDAY_2024 "$work/dvd" >/dev/null

# A program folder of its own, so nothing of the build folder's settings is read or written.
mkdir "$work/Clipmoth"
cp -r "$program" "$build/bin/format.dat" "$build/bin/Data" "$work/Clipmoth/"
for f in Help.html Load.gif Complete.wav; do [ -e "$build/bin/$f" ] && cp "$build/bin/$f" "$work/Clipmoth/"; done
printf '[Setup]\r\nOutputDIR=/home/alex/Videos/Converted/\r\n' > "$work/Clipmoth/Se001.ini"

export XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
export WORK="$work" PROGRAM="$work/Clipmoth/clipmoth" ISO="$work/dvd/disc.iso"
xvfb-run -a -s '-screen 0 1280x860x24' bash -c '
  set -e
  "$PROGRAM" &
  pid=$!
  # The splash comes first; then the main window (the one 877 pixels wide).
  wid=""
  for i in $(seq 1 100); do
    for w in $(xdotool search --onlyvisible --name "^Clipmoth$" 2>/dev/null || true); do
      [ "$(xdotool getwindowgeometry "$w" | sed -n "s/.*Geometry: \([0-9]*\)x.*/\1/p")" = 877 ] && wid=$w
    done
    [ -n "$wid" ] && break
    sleep 0.2
  done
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
# The window alone, with a soft shadow on a light backdrop.
mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -trim +repage \
  \( +clone -background '#1c2733' -shadow 35x12+0+8 \) +swap -background '#e6ebf1' -layers merge +repage \
  -bordercolor '#e6ebf1' -border 24 "$out"
echo "wrote $out"
