#!/usr/bin/env bash
# Speed of the "Today" page's profiles: a 10-second 1080p30 phone-like clip (H.264 and 48 kHz
# AAC) converted by our transcoder (transcode_driver) with each profile's own options, from
# `clipmoth-cli plan`. Prints per profile the median wall time, the frames per second it encodes
# and the wall time over the clip's length.
# Goals on a 2-core machine: H.264 profiles at most 1.0 times the clip's length; HEVC and AV1
# (1080p) at most 3.0 times. The 2160p HEVC profile is noted, its goal being the 1080p one's.
#
#   bench/today_profiles.sh [BUILD_DIR]              (default: build)
#   BENCH_RUNS=5 bench/today_profiles.sh build
#
# Runs of the profiles alternate (one round over every profile, RUNS rounds), so a machine busy
# for a while slows all of them alike.
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"
LENGTH=10
FPS=30
PROFILES=("Phone, H.264 1080p" "Phone, HEVC 1080p" "Phone, HEVC 2160p" "Vertical video 1080x1920"
    "AV1 1080p (MP4)" "AV1 1080p (WebM)" "VP9 1080p (WebM)" "Voice note (Opus)")

echo "making the ${LENGTH}-second 1080p${FPS} source..." >&2
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=$FPS:duration=$LENGTH" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$LENGTH" -ac 2 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/src.mp4"

declare -a IO OO EXT
for i in "${!PROFILES[@]}"; do
    plan_job "${PROFILES[$i]}" "$WORK/src.mp4"
    IO[$i]="$IOPTS"
    OO[$i]="$OOPTS"
    case "$OOPTS" in
    *"-f webm"*) EXT[$i]=webm ;;
    *"-vn"*) EXT[$i]=opus ;;
    *) EXT[$i]=mp4 ;;
    esac
    : >"$WORK/times.$i"
done

for ((r = 0; r < RUNS; r++)); do
    for i in "${!PROFILES[@]}"; do
        rm -f "$WORK/out.${EXT[$i]}"
        timed "$WORK/times.$i" "$DRIVER" -I "${IO[$i]}" -i "$WORK/src.mp4" -O "${OO[$i]}" "$WORK/out.${EXT[$i]}"
    done
done

printf "%-28s %8s %8s %9s  %s\n" "profile (median of $RUNS)" "wall s" "fps" "x length" "options"
for i in "${!PROFILES[@]}"; do
    wall="$(awk '{print $1}' "$WORK/times.$i" | median)"
    awk -v n="${PROFILES[$i]}" -v w="$wall" -v f=$((LENGTH * FPS)) -v l=$LENGTH -v o="${OO[$i]}" \
        'BEGIN {printf "%-28s %8.2f %8.1f %9.2f  %s\n", n, w, f / w, w / l, o}'
done
