#!/usr/bin/env bash
# Our transcoder against the ffmpeg program: the same source, the same input and output options
# (the option builder's own strings, from `clipmoth-cli plan`), runs alternating between the two,
# several times. Prints the median wall time and peak memory (maximum resident set) of each and the
# ratios ours / ffmpeg. Goal: both ratios at or below 1.0.
# For the jobs built from a profile it also times the user's whole path, `clipmoth-cli convert`
# (import probe, building and checking the job, converting), in the same alternation, and prints
# its median wall and CPU time (user + system, steadier than wall time on a busy machine) against
# the ffmpeg program's. Goal: within 2 %.
#
#   bench/engine_vs_ffmpeg.sh [BUILD_DIR]        (default: build)
#   BENCH_RUNS=5 BENCH_SECONDS=30 bench/engine_vs_ffmpeg.sh build-enc
#
# Jobs: 1080p H.264 to a Lumia profile (H.264 800x480 MP4), 720p to a 3GP profile (H.263 176x144,
# AAC 8 kHz mono), a stream-copy remux of the 1080p source into Matroska, and the MP3 audio profile.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-build}"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
BIN="$BUILD/bin"
RUNS="${BENCH_RUNS:-3}"
LENGTH="${BENCH_SECONDS:-20}"
DRIVER="$BIN/transcode_driver"
CLI="$BIN/clipmoth-cli"
for p in "$DRIVER" "$CLI" /usr/bin/time ffmpeg; do
    command -v "$p" >/dev/null || { echo "missing: $p (build the targets transcode_driver and clipmoth-cli)" >&2; exit 2; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

echo "making ${LENGTH}-second sources..." >&2
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$LENGTH" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$LENGTH" -ac 2 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/src1080.mp4"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$LENGTH" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$LENGTH" -ac 2 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/src720.mp4"

# The builder's input and output options of a profile for a source: sets IOPTS and OOPTS.
plan() {
    local out
    out="$("$CLI" plan --profile "$1" --output-dir "$WORK" "$2")"
    IOPTS="$(sed -n 's/^input-options=\[\(.*\)\]$/\1/p' <<<"$out")"
    OOPTS="$(sed -n 's/^options=\[\(.*\)\]$/\1/p' <<<"$out")"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# run_job NAME SOURCE EXT "INPUT OPTIONS" "OUTPUT OPTIONS" [PROFILE]
# With PROFILE, `clipmoth-cli convert --profile PROFILE` of the source runs in the alternation too.
run_job() {
    local name="$1" src="$2" ext="$3" iopts="$4" oopts="$5" profile="${6:-}"
    local ours="$WORK/ours.$ext" theirs="$WORK/theirs.$ext" t="$WORK/time.txt" cliout="$WORK/cli-out"
    local -a iargs oargs
    eval "iargs=($iopts)"
    eval "oargs=($oopts)"
    : >"$WORK/ours.times"
    : >"$WORK/ffmpeg.times"
    : >"$WORK/cli.times"
    mkdir -p "$cliout"
    # One untimed run of each first, so both find the source in the page cache.
    rm -f "$ours" "$theirs"
    "$DRIVER" -I "$iopts" -i "$src" -O "$oopts" "$ours"
    ffmpeg -nostdin -loglevel error -y "${iargs[@]}" -i "$src" "${oargs[@]}" "$theirs"
    for ((i = 0; i < RUNS; i++)); do
        rm -f "$ours" "$theirs" "$cliout"/*
        /usr/bin/time -f "%e %M %U %S" -o "$t" "$DRIVER" -I "$iopts" -i "$src" -O "$oopts" "$ours"
        cat "$t" >>"$WORK/ours.times"
        /usr/bin/time -f "%e %M %U %S" -o "$t" ffmpeg -nostdin -loglevel error -y "${iargs[@]}" -i "$src" "${oargs[@]}" "$theirs"
        cat "$t" >>"$WORK/ffmpeg.times"
        if [ -n "$profile" ]; then
            /usr/bin/time -f "%e %M %U %S" -o "$t" "$CLI" convert --profile "$profile" --output-dir "$cliout" "$src" >/dev/null
            cat "$t" >>"$WORK/cli.times"
        fi
    done
    local ot om ft fm
    ot="$(cut -d' ' -f1 "$WORK/ours.times" | median)"
    om="$(cut -d' ' -f2 "$WORK/ours.times" | median)"
    ft="$(cut -d' ' -f1 "$WORK/ffmpeg.times" | median)"
    fm="$(cut -d' ' -f2 "$WORK/ffmpeg.times" | median)"
    awk -v n="$name" -v ot="$ot" -v ft="$ft" -v om="$om" -v fm="$fm" 'BEGIN {
        printf "%-34s %8.2f %8.2f %6.2f %10d %10d %6.3f\n", n, ot, ft, (ft > 0 ? ot / ft : 0), om, fm, (fm > 0 ? om / fm : 0)
    }'
    [ -n "$profile" ] || return 0
    local ct cc fc
    ct="$(cut -d' ' -f1 "$WORK/cli.times" | median)"
    cc="$(awk '{print $3 + $4}' "$WORK/cli.times" | median)"
    fc="$(awk '{print $3 + $4}' "$WORK/ffmpeg.times" | median)"
    awk -v ct="$ct" -v ft="$ft" -v cc="$cc" -v fc="$fc" 'BEGIN {
        printf "  user path: clipmoth-cli convert   wall %.2f s / ffmpeg %.2f s = %.3f   cpu %.2f s / ffmpeg %.2f s = %.3f\n",
            ct, ft, (ft > 0 ? ct / ft : 0), cc, fc, (fc > 0 ? cc / fc : 0)
    }'
}

printf "%-34s %8s %8s %6s %10s %10s %6s\n" "job (median of $RUNS runs)" "ours s" "ffmpeg s" "time" "ours KB" \
    "ffmpeg KB" "memory"
plan "Nokia Lumia 510" "$WORK/src1080.mp4"
run_job "1080p H.264 -> Lumia 800x480 MP4" "$WORK/src1080.mp4" mp4 "$IOPTS" "$OOPTS" "Nokia Lumia 510"
plan "Nokia X3-00 (3GP)" "$WORK/src720.mp4"
run_job "720p -> 3GP H.263 176x144" "$WORK/src720.mp4" 3gp "$IOPTS" "$OOPTS" "Nokia X3-00 (3GP)"
run_job "stream-copy remux 1080p -> MKV" "$WORK/src1080.mp4" mkv " -ss 0" " -c:v copy -c:a copy -map 0:v -map 0:a:0"
plan "MP3 Audio" "$WORK/src1080.mp4"
run_job "MP3 audio profile" "$WORK/src1080.mp4" mp3 "$IOPTS" "$OOPTS" "MP3 Audio"
