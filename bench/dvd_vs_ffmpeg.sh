#!/usr/bin/env bash
# Reading a DVD title through its opendvd: locator against the ffmpeg program reading the same
# title's VOB file: the same output options (the option builder's, from `clipmoth-cli plan --dvd`),
# runs alternating between the two. Prints the median wall time and peak memory of each and the
# ratios ours / ffmpeg. The disc is made by tools/make_test_dvd.sh (title 1: 6 s, 4:3, AC-3).
#
#   bench/dvd_vs_ffmpeg.sh [BUILD_DIR]        (default: build)
#   BENCH_RUNS=5 bench/dvd_vs_ffmpeg.sh build
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-build}"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
BIN="$BUILD/bin"
RUNS="${BENCH_RUNS:-3}"
DRIVER="$BIN/transcode_driver"
CLI="$BIN/clipmoth-cli"
for p in "$DRIVER" "$CLI" /usr/bin/time ffmpeg; do
    command -v "$p" >/dev/null || { echo "missing: $p (build the targets transcode_driver and clipmoth-cli)" >&2; exit 2; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo "making the disc..." >&2
"$ROOT/tools/make_test_dvd.sh" "$WORK/disc" >/dev/null

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

printf "%-34s %8s %8s %6s %10s %10s %6s\n" "job (median of $RUNS runs)" "ours s" "ffmpeg s" "time" "ours KB" \
    "ffmpeg KB" "memory"
for profile in "MP4 Video (H.264/AAC)" "Nokia X3-00 (3GP)"; do
    out="$("$CLI" plan --profile "$profile" --output-dir "$WORK" --dvd "$WORK/disc/disc.iso" --titles 1)"
    loc="$(sed -n 's/^input: \(.*\)$/\1/p' <<<"$out")"
    iopts="$(sed -n 's/^input-options=\[\(.*\)\]$/\1/p' <<<"$out")"
    oopts="$(sed -n 's/^options=\[\(.*\)\]$/\1/p' <<<"$out")"
    ext="${profile##*(}"; ext="$(tr 'A-Z' 'a-z' <<<"${ext%%)*}")"; [[ "$ext" = 3gp ]] || ext=mp4
    declare -a iargs oargs
    eval "iargs=($iopts)"
    eval "oargs=($oopts)"
    vob="$WORK/disc/disc/VIDEO_TS/VTS_01_1.VOB"
    : >"$WORK/ours.times"
    : >"$WORK/ffmpeg.times"
    for ((i = 0; i < RUNS; i++)); do
        rm -f "$WORK/ours.$ext" "$WORK/theirs.$ext"
        /usr/bin/time -f "%e %M" -o "$WORK/t" "$DRIVER" -I "$iopts" -i "$loc" -O "$oopts" "$WORK/ours.$ext"
        cat "$WORK/t" >>"$WORK/ours.times"
        /usr/bin/time -f "%e %M" -o "$WORK/t" ffmpeg -nostdin -loglevel error -y "${iargs[@]}" -i "$vob" \
            "${oargs[@]}" "$WORK/theirs.$ext"
        cat "$WORK/t" >>"$WORK/ffmpeg.times"
    done
    ot="$(cut -d' ' -f1 "$WORK/ours.times" | median)"
    om="$(cut -d' ' -f2 "$WORK/ours.times" | median)"
    ft="$(cut -d' ' -f1 "$WORK/ffmpeg.times" | median)"
    fm="$(cut -d' ' -f2 "$WORK/ffmpeg.times" | median)"
    awk -v n="DVD title 1 -> $profile" -v ot="$ot" -v ft="$ft" -v om="$om" -v fm="$fm" 'BEGIN {
        printf "%-34s %8.2f %8.2f %6.2f %10d %10d %6.3f\n", substr(n, 1, 34), ot, ft, (ft > 0 ? ot / ft : 0), om, fm,
            (fm > 0 ? om / fm : 0)
    }'
done
