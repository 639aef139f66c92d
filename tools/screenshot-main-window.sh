#!/usr/bin/env bash
# Makes the README's picture of the main window: Clipmoth started under Xvfb with three clips
# made by the ffmpeg program, the parameter panel unfolded, the window cut out of the screen.
# Usage: tools/screenshot-main-window.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/main-window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/main-window.png}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"

# Three short clips of different sizes and lengths, named like a phone user's files.
clip() {
  ffmpeg -y -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$2:rate=25:duration=$3" \
    -f lavfi -i "sine=frequency=440:duration=$3" -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/$1"
}
clip "Holiday at the lake.mp4" 1280x720 14
clip "Birthday party.mkv" 640x480 9
clip "Concert clip.mov" 960x540 6

export XDG_RUNTIME_DIR="$work/run"
export WORK="$work" PROGRAM="$program"
xvfb-run -a -s '-screen 0 1280x860x24' bash -c '
  set -e
  "$PROGRAM" "$WORK/Holiday at the lake.mp4" "$WORK/Birthday party.mkv" "$WORK/Concert clip.mov" &
  pid=$!
  for i in $(seq 1 50); do
    wid=$(xdotool search --name "^Clipmoth$" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.2
  done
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
# The window alone, with a soft shadow on a light backdrop.
mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -trim +repage \
  \( +clone -background '#1c2733' -shadow 35x12+0+8 \) +swap -background '#e6ebf1' -layers merge +repage \
  -bordercolor '#e6ebf1' -border 24 "$out"
echo "wrote $out"
