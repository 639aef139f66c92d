#!/usr/bin/env bash
# Pictures of the windows at the scale factors people use: Clipmoth started under Xvfb on a
# 1280 x 900 screen with QT_SCALE_FACTOR 1, 1.25, 1.5 and 2, two clips listed, the parameter
# panel unfolded; then the profile chooser opened from the keyboard (as it opens, and on its last
# page), and the edit dialog (Ctrl+E). Each picture is the whole screen, so the window's place on
# it shows too.
# Usage: tools/screenshot-scale.sh [BUILD_DIR] [OUT_DIR]   (defaults: build build/screenshots-scale)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/screenshot-common.sh
build=${1:-build}
outdir=${2:-$build/screenshots-scale}
program="$build/bin/clipmoth"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
mkdir -p "$outdir"

shot_clip "Holiday at the lake, the whole afternoon with everyone - part one.mp4" 1920x1080 6 25 ultrafast
shot_clip "Birthday party.mkv" 640x480 4 25 ultrafast
shot_program_folder "$build" "OutputDIR=/home/alex/Videos/Converted/"

export XDG_RUNTIME_DIR="$work/run"
export WORK="$work" PROGRAM="$work/Clipmoth/clipmoth"
for scale in 1 1.25 1.5 2; do
  SCALE=$scale xvfb-run -a -s '-screen 0 1280x900x24' bash -c '
    set -e
    . "$SHOT_COMMON"
    QT_SCALE_FACTOR=$SCALE "$PROGRAM" "$WORK/Holiday at the lake, the whole afternoon with everyone - part one.mp4" \
      "$WORK/Birthday party.mkv" 2>"$WORK/clipmoth-$SCALE.log" &
    pid=$!
    # The splash comes first; the main window is the visible "Clipmoth" window once it is gone.
    for i in $(seq 1 100); do
      xdotool search --onlyvisible --name "^Clipmoth$" >/dev/null 2>&1 && break
      sleep 0.2
    done
    sleep 4
    # Unfold the parameter panel from the keyboard (Ctrl+P), as a person without a mouse would.
    wid=$(xdotool search --onlyvisible --name "^Clipmoth$" | tail -1)
    xdotool windowactivate --sync "$wid" 2>/dev/null || true
    xdotool key --window "$wid" ctrl+p
    sleep 1.5
    import -window root "$WORK/main-window.png"
    # Without a window manager the keys go to the window under the pointer.
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    xdotool mousemove $((X + 20)) $((Y + HEIGHT / 2))
    # The list has the keyboard: Tab to the profile bar, Space opens the chooser.
    xdotool key Tab space
    sleep 1.5
    xdotool mousemove 1 1
    sleep 0.5
    import -window root "$WORK/chooser.png"
    # Ctrl+PageUp from the page it opens on (that of the current profile, the second) to the first,
    # and once more: the page before the first is the last one.
    xdotool key ctrl+Prior
    sleep 0.3
    xdotool key ctrl+Prior
    sleep 1
    import -window root "$WORK/chooser-last-page.png"
    xdotool key Escape
    sleep 1
    xdotool mousemove $((X + 20)) $((Y + HEIGHT / 2))
    xdotool key ctrl+e
    sleep 4
    import -window root "$WORK/edit-dialog.png"
    # A program that ended on its own before this point is a fault to look into: say so.
    if ! kill -0 $pid 2>/dev/null; then
      wait $pid && rc=0 || rc=$?
      echo "Clipmoth ended early at scale $SCALE (exit status $rc); its last messages:" >&2
      tail -20 "$WORK/clipmoth-$SCALE.log" >&2
      exit 1
    fi
    kill $pid
    wait $pid || true
  '
  for shot in main-window chooser chooser-last-page edit-dialog; do
    cp "$work/$shot.png" "$outdir/$shot-scale-$scale.png"
    echo "wrote $outdir/$shot-scale-$scale.png"
  done
done
