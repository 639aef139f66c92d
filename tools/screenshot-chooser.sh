#!/usr/bin/env bash
# Makes the README's picture of the open profile chooser: the chooser showcase started under Xvfb
# over the shipped catalogue, the mouse on a picture of the Lumia page, the window cut out of the
# screen.
# Usage: tools/screenshot-chooser.sh [BUILD_DIR] [OUT.png]   (defaults: build docs/profile-chooser.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/profile-chooser.png}
program="$build/bin/chooser_showcase"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export WORK="$work" PROGRAM="$program"
xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
  set -e
  "$PROGRAM" &
  pid=$!
  for i in $(seq 1 50); do
    wid=$(xdotool search --name "profile chooser" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { kill $pid; echo "the window did not appear" >&2; exit 1; }
  sleep 1.5
  # The panel canvas starts at (15, 102) of the window; the 11th Lumia picture is in the second row.
  xdotool mousemove --window "$wid" 200 300 mousemove --window "$wid" 262 315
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
