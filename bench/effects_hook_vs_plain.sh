#!/usr/bin/env bash
# Wall time of one 720p conversion with brightness, contrast and saturation through our frame
# hook, against the same conversion without effects, and against the ffmpeg program with its eq
# filter (and without) on the same job. Each run is repeated; the fastest of the repeats counts.
#
# usage: bench/effects_hook_vs_plain.sh [BUILD_DIR] [SECONDS] [REPEATS]
set -euo pipefail
BUILD=${1:-build}
SECONDS_OF_VIDEO=${2:-20}
REPEATS=${3:-3}
BIN="$BUILD/bin"
[ -x "$BIN/hook_convert" ] || { echo "build the hook_convert target first ($BIN/hook_convert)" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1280x720:r=25:d=$SECONDS_OF_VIDEO" \
  -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p "$WORK/in.mp4"

OPTS=" -c:v libx264 -preset veryfast -crf 23 -an"
best() { sort -n | head -1; }
timed() { # command... ; prints wall seconds
  local t0 t1
  t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

plain=(); hooked=(); ffeq=(); ffplain=()
for i in $(seq "$REPEATS"); do
  plain+=("$("$BIN/hook_convert" "$WORK/in.mp4" "$WORK/plain$i.mp4" "$OPTS")")
  hooked+=("$("$BIN/hook_convert" "$WORK/in.mp4" "$WORK/hooked$i.mp4" "$OPTS" --hook output \
             --set brightness=30 --set contrast=40 --set saturation=60)")
  ffeq+=("$(timed ffmpeg -y -hide_banner -loglevel error -i "$WORK/in.mp4" \
             -vf eq=brightness=0.1:contrast=1.15:saturation=1.25 $OPTS "$WORK/ffeq$i.mp4")")
  ffplain+=("$(timed ffmpeg -y -hide_banner -loglevel error -i "$WORK/in.mp4" $OPTS "$WORK/ffplain$i.mp4")")
done
P=$(printf '%s\n' "${plain[@]}" | best)
H=$(printf '%s\n' "${hooked[@]}" | best)
E=$(printf '%s\n' "${ffeq[@]}" | best)
F=$(printf '%s\n' "${ffplain[@]}" | best)
printf 'job: %s s of 1280x720 at 25 frames/s, libx264 veryfast crf 23, best of %s\n' "$SECONDS_OF_VIDEO" "$REPEATS"
printf '%-34s %8.2f s\n' "ours, no effects" "$P" "ours, hook b/c/s" "$H" "ffmpeg, eq filter" "$E" "ffmpeg, no filter" "$F"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }
printf 'hooked / plain      %s\n' "$(ratio "$H" "$P")"
printf 'hooked / ffmpeg eq  %s\n' "$(ratio "$H" "$E")"
printf 'plain / ffmpeg      %s\n' "$(ratio "$P" "$F")"
