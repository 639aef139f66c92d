#!/usr/bin/env bash
# Reading a DVD title through its opendvd: locator against the ffmpeg program reading the same
# title's VOB file: the same output options (the option builder's, from `clipmoth-cli plan --dvd`),
# runs alternating between the two. Prints the median wall time, peak memory and processor use of
# each and the ratios ours / ffmpeg. The disc is made by tools/make_test_dvd.sh (title 1: 6 s, 4:3, AC-3).
#
#   bench/dvd_vs_ffmpeg.sh [BUILD_DIR]        (default: build)
#   BENCH_RUNS=5 bench/dvd_vs_ffmpeg.sh build
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"

echo "making the disc..." >&2
"$ROOT/tools/make_test_dvd.sh" "$WORK/disc" >/dev/null

print_header
for profile in "MP4 Video (H.264/AAC)" "Nokia X3-00 (3GP)"; do
    plan_job "$profile" --dvd "$WORK/disc/disc.iso" --titles 1
    ext="${profile##*(}"; ext="$(tr 'A-Z' 'a-z' <<<"${ext%%)*}")"; [[ "$ext" = 3gp ]] || ext=mp4
    declare -a iargs oargs
    eval "iargs=($IOPTS)"
    eval "oargs=($OOPTS)"
    vob="$WORK/disc/disc/VIDEO_TS/VTS_01_1.VOB"
    : >"$WORK/ours.times"
    : >"$WORK/ffmpeg.times"
    for ((i = 0; i < RUNS; i++)); do
        rm -f "$WORK/ours.$ext" "$WORK/theirs.$ext"
        timed "$WORK/ours.times" "$DRIVER" -I "$IOPTS" -i "$INPUT" -O "$OOPTS" "$WORK/ours.$ext"
        timed "$WORK/ffmpeg.times" ffmpeg -nostdin -loglevel error -y "${iargs[@]}" -i "$vob" "${oargs[@]}" \
            "$WORK/theirs.$ext"
    done
    print_row "DVD title 1 -> $profile" "$WORK/ours.times" "$WORK/ffmpeg.times"
done
