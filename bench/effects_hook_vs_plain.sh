#!/usr/bin/env bash
# Wall time of a conversion with brightness, contrast and saturation through our frame hook,
# against the same conversion without effects, and against the ffmpeg program with its eq filter
# (and without a filter) on the same job. Two jobs from a 1280x720 source: the same size (effects
# on 1280x720 output-hook frames) and a phone size, 640x360 (output-hook frames of that size).
# Each run is repeated and the fastest wall time counts; the processor time (user + system) of
# that run is shown too, since it suffers less from other work on a shared machine.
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Runs a command REPEATS times (the output name gets the repeat number); prints "wall cpu" of the
# fastest run.
fastest() {
  local bestWall="" bestCpu="" out=$1
  shift
  for i in $(seq "$REPEATS"); do
    local t
    t=$( { TIMEFORMAT='%R %U %S'; time "$@" "$out$i.mp4" >/dev/null; } 2>&1 | tail -1)
    local wall cpu
    wall=$(echo "$t" | awk '{ print $1 }')
    cpu=$(echo "$t" | awk '{ printf "%.2f", $2 + $3 }')
    if [ -z "$bestWall" ] || awk -v a="$wall" -v b="$bestWall" 'BEGIN { exit !(a < b) }'; then
      bestWall=$wall
      bestCpu=$cpu
    fi
  done
  echo "$bestWall $bestCpu"
}
# hook_convert takes its output name second, so wrap it to take the name last.
ours() { local o=${!#}; "$BIN/hook_convert" "$WORK/in.mp4" "$o" "${@:1:$#-1}"; }

job() { # name, output options (ours and ffmpeg's alike), scale filter or ""
  local name=$1 opts=$2 scale=$3 out
  out=$(mktemp -d -p "$WORK")
  local eq="eq=brightness=0.1:contrast=1.15:saturation=1.25" ourOpts=" $opts" ffVf=()
  if [ -n "$scale" ]; then
    ourOpts=" $opts -vf \"$scale\""
    ffVf=(-vf "$scale")
    eq="$scale,$eq"
  fi
  local P H E F
  P=$(fastest "$out/plain" ours "$ourOpts")
  H=$(fastest "$out/hooked" ours "$ourOpts" --hook output --set brightness=30 --set contrast=40 --set saturation=60)
  # shellcheck disable=SC2086
  E=$(fastest "$out/ffeq" ffmpeg -y -hide_banner -loglevel error -i "$WORK/in.mp4" -vf "$eq" $opts)
  # shellcheck disable=SC2086
  F=$(fastest "$out/ffplain" ffmpeg -y -hide_banner -loglevel error -i "$WORK/in.mp4" "${ffVf[@]}" $opts)
  set -- $P $H $E $F
  printf '%s (%s s of video, options "%s", fastest of %s)\n' "$name" "$SECONDS_OF_VIDEO" "$opts" "$REPEATS"
  printf '                      wall s   cpu s\n'
  printf '  ours, no effects    %6.2f  %6.2f\n  ours, hook b/c/s    %6.2f  %6.2f\n' "$1" "$2" "$3" "$4"
  printf '  ffmpeg, eq filter   %6.2f  %6.2f\n  ffmpeg, no filter   %6.2f  %6.2f\n' "$5" "$6" "$7" "$8"
  printf '  hooked / plain      %s   %s\n' "$(ratio "$3" "$1")" "$(ratio "$4" "$2")"
  printf '  hooked / ffmpeg eq  %s   %s\n' "$(ratio "$3" "$5")" "$(ratio "$4" "$6")"
  printf '  plain / ffmpeg      %s   %s\n' "$(ratio "$1" "$7")" "$(ratio "$2" "$8")"
}

job "1280x720 -> 1280x720" "-c:v libx264 -b:v 2500k -an" ""
job "1280x720 -> 640x360" "-c:v libx264 -b:v 800k -an" "scale=640:360"
