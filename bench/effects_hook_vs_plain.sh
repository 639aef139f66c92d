#!/usr/bin/env bash
# Wall time of a conversion with brightness, contrast and saturation through our frame hook,
# against the same conversion without effects, and against the ffmpeg program with its eq filter
# (and without a filter) on the same job. Two jobs from a 1280x720 source: the same size (effects
# on 1280x720 output-hook frames) and a phone size, 640x360 (output-hook frames of that size).
# Each run is repeated; the fastest of the repeats counts.
#
# usage: bench/effects_hook_vs_plain.sh [BUILD_DIR] [SECONDS] [REPEATS]
set -euo pipefail
BUILD=${1:-build}
SECONDS_OF_VIDEO=${2:-10}
REPEATS=${3:-3}
BIN="$BUILD/bin"
[ -x "$BIN/hook_convert" ] || { echo "build the hook_convert target first ($BIN/hook_convert)" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=s=1280x720:r=25:d=$SECONDS_OF_VIDEO" \
  -c:v libx264 -g 50 -pix_fmt yuv420p "$WORK/in.mp4"

best() { sort -n | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
timed() { # command... ; prints wall seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

job() { # name, output options (ours and ffmpeg's alike), ffmpeg scale filter prefix or ""
  local name=$1 opts=$2 scale=$3
  local plain=() hooked=() ffeq=() ffplain=()
  local eq="eq=brightness=0.1:contrast=1.15:saturation=1.25"
  local ourOpts="$opts" ffVf=() out
  out=$(mktemp -d -p "$WORK")
  if [ -n "$scale" ]; then
    ourOpts="$opts -vf \"$scale\""
    ffVf=(-vf "$scale")
    eq="$scale,$eq"
  fi
  for i in $(seq "$REPEATS"); do
    plain+=("$("$BIN/hook_convert" "$WORK/in.mp4" "$out/plain$i.mp4" " $ourOpts")")
    hooked+=("$("$BIN/hook_convert" "$WORK/in.mp4" "$out/hooked$i.mp4" " $ourOpts" --hook output \
               --set brightness=30 --set contrast=40 --set saturation=60)")
    # shellcheck disable=SC2086
    ffeq+=("$(timed ffmpeg -y -hide_banner -loglevel error -i "$WORK/in.mp4" -vf "$eq" $opts "$out/ffeq$i.mp4")")
    # shellcheck disable=SC2086
    ffplain+=("$(timed ffmpeg -y -hide_banner -loglevel error -i "$WORK/in.mp4" "${ffVf[@]}" $opts "$out/ffplain$i.mp4")")
  done
  local P H E F
  P=$(printf '%s\n' "${plain[@]}" | best)
  H=$(printf '%s\n' "${hooked[@]}" | best)
  E=$(printf '%s\n' "${ffeq[@]}" | best)
  F=$(printf '%s\n' "${ffplain[@]}" | best)
  printf '%s (%s s of video, options "%s", best of %s)\n' "$name" "$SECONDS_OF_VIDEO" "$opts" "$REPEATS"
  printf '  ours, no effects    %7.2f s\n  ours, hook b/c/s    %7.2f s\n' "$P" "$H"
  printf '  ffmpeg, eq filter   %7.2f s\n  ffmpeg, no filter   %7.2f s\n' "$E" "$F"
  printf '  hooked / plain      %s\n  hooked / ffmpeg eq  %s\n  plain / ffmpeg      %s\n' \
    "$(ratio "$H" "$P")" "$(ratio "$H" "$E")" "$(ratio "$P" "$F")"
}

job "1280x720 -> 1280x720" "-c:v libx264 -b:v 2500k -an" ""
job "1280x720 -> 640x360" "-c:v libx264 -b:v 800k -an" "scale=640:360"
