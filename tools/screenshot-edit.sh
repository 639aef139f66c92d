#!/usr/bin/env bash
# Makes the README's picture of the edit dialog: Clipmoth started under Xvfb with two clips made
# by the ffmpeg program, the dialog opened from Edit, the end marker dragged in, a brightness and
# a saturation set, the dialog cut out of the screen.
# Usage: tools/screenshot-edit.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/edit-dialog.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/edit-dialog.png}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

clip() {
  ffmpeg -y -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$2:rate=25:duration=$3" \
    -f lavfi -i "sine=frequency=440:duration=$3" -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/$1"
}
clip "Holiday at the lake.mp4" 1280x720 14
clip "Birthday party.mkv" 640x480 9
clip "Concert clip.mov" 960x540 6

mkdir "$work/Clipmoth"
cp -r "$program" "$build/bin/format.dat" "$build/bin/Data" "$work/Clipmoth/"
for f in Help.html Load.gif Complete.wav; do [ -e "$build/bin/$f" ] && cp "$build/bin/$f" "$work/Clipmoth/"; done

export XDG_RUNTIME_DIR="$work/run"
export WORK="$work" PROGRAM="$work/Clipmoth/clipmoth" SHOT_MODE="${SHOT_MODE:-effects}"
xvfb-run -a -s '-screen 0 1280x860x24' bash -c '
  set -e
  "$PROGRAM" "$WORK/Holiday at the lake.mp4" "$WORK/Birthday party.mkv" "$WORK/Concert clip.mov" &
  pid=$!
  find_window() { # name width
    for i in $(seq 1 100); do
      for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null || true); do
        [ "$(xdotool getwindowgeometry "$w" | sed -n "s/.*Geometry: \([0-9]*\)x.*/\1/p")" = "$2" ] && { echo "$w"; return; }
      done
      sleep 0.2
    done
  }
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
  if [ "$SHOT_MODE" = crop ]; then
    xdotool mousemove --window "$edit" 65 455 click 1   # crop tab
    sleep 0.5
    xdotool mousemove --window "$edit" 369 330 mousedown 1
    for d in 10 20 40 60 70; do xdotool mousemove --window "$edit" $((369 - d)) $((330 - d / 2)); sleep 0.05; done
    xdotool mouseup 1
  else
    # Saturation tab, its slider pulled up; then Brightness.
    xdotool mousemove --window "$edit" 300 400 click 1
  fi
  sleep 1
  xdotool mousemove --window "$edit" 5 5
  sleep 1
  import -window root "$WORK/screen.png"
  kill $pid
  wait $pid || true
'
mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -trim +repage \
  \( +clone -background '#1c2733' -shadow 35x12+0+8 \) +swap -background '#e6ebf1' -layers merge +repage \
  -bordercolor '#e6ebf1' -border 24 "$out"
echo "wrote $out"
