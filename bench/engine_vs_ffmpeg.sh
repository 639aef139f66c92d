#!/usr/bin/env bash
# Our transcoder against the ffmpeg program: the same source, the same input and output options
# (the option builder's own strings, from `clipmoth-cli plan`), runs alternating between the two,
# several times. Prints per job the median wall time, peak memory (maximum resident set) and
# processor use (processor seconds / wall seconds) of each, the ratios ours / ffmpeg, and the
# ratio of processor seconds (steadier than wall time on a busy machine).
# Rows:
#   engine     the transcoder alone (transcode_driver) on the builder's options.
#   user path  the user's whole path, `clipmoth-cli convert --profile P` of the source (import
#              probe, building and checking the job, converting), for the jobs built from a profile.
#   batch      four distinct 720p sources to a Lumia profile in one `clipmoth-cli convert` (the
#              batch runner with its own rule for the jobs at once), against the ffmpeg program
#              running the same four jobs one after another (times and processor seconds added,
#              the largest peak memory).
# Goals: the 1080p job at or below 0.90 of the ffmpeg program's wall time with peak memory at or
# below 1.1 of it; the batch at or below 0.85; the user path within 2 % of the engine's figure.
#
#   bench/engine_vs_ffmpeg.sh [BUILD_DIR]        (default: build)
#   BENCH_RUNS=5 BENCH_SECONDS=30 bench/engine_vs_ffmpeg.sh build-enc
#
# Jobs: 1080p H.264 to a Lumia profile (H.264 800x480 MP4), 720p to a 3GP profile (H.263 176x144,
# AAC 8 kHz mono), a stream-copy remux of the 1080p source into Matroska, the MP3 audio profile,
# and the batch of four 720p sources to the Lumia profile. Sources: BENCH_SECONDS long (default 20).
set -euo pipefail

source "$(dirname "$0")/bench_common.sh"
LENGTH="${BENCH_SECONDS:-20}"
LUMIA="Nokia Lumia 510"

echo "making ${LENGTH}-second sources..." >&2
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$LENGTH" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$LENGTH" -ac 2 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/src1080.mp4"
# The batch's four 720p sources, each its own picture and sound; the first also serves the 3GP job.
mkdir -p "$WORK/batch"
BATCH=()
k=0
for pattern in testsrc2 testsrc smptehdbars rgbtestsrc; do
    k=$((k + 1))
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "$pattern=size=1280x720:rate=25:duration=$LENGTH" \
        -f lavfi -i "sine=frequency=$((220 * k)):sample_rate=44100:duration=$LENGTH" -ac 2 \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/batch/src720-$k.mp4"
    BATCH+=("$WORK/batch/src720-$k.mp4")
done
SRC720="${BATCH[0]}"

# run_job NAME SOURCE EXT "INPUT OPTIONS" "OUTPUT OPTIONS" [PROFILE]
# With PROFILE, `clipmoth-cli convert --profile PROFILE` of the source runs in the alternation too.
run_job() {
    local name="$1" src="$2" ext="$3" iopts="$4" oopts="$5" profile="${6:-}"
    local ours="$WORK/ours.$ext" theirs="$WORK/theirs.$ext" cliout="$WORK/cli-out"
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
        timed "$WORK/ours.times" "$DRIVER" -I "$iopts" -i "$src" -O "$oopts" "$ours"
        timed "$WORK/ffmpeg.times" ffmpeg -nostdin -loglevel error -y "${iargs[@]}" -i "$src" "${oargs[@]}" "$theirs"
        if [ -n "$profile" ]; then
            timed "$WORK/cli.times" "$CLI" convert --profile "$profile" --output-dir "$cliout" "$src" >/dev/null
        fi
    done
    echo "$name"
    print_row "  engine: transcode_driver" "$WORK/ours.times" "$WORK/ffmpeg.times"
    [ -z "$profile" ] || print_row "  user path: clipmoth-cli convert" "$WORK/cli.times" "$WORK/ffmpeg.times"
}

# The batch: ours converts the four in one call; the ffmpeg program runs the builder's four jobs
# one after another. The two alternate, RUNS times each.
run_batch() {
    local name="$1" profile="$2"
    shift 2
    local -a sources=("$@") ioptions=() ooptions=() iargs oargs
    local src k
    for src in "${sources[@]}"; do
        plan_job "$profile" "$src"
        ioptions+=("$IOPTS")
        ooptions+=("$OOPTS")
    done
    : >"$WORK/cli.times"
    : >"$WORK/ffmpeg.times"
    mkdir -p "$WORK/batch-out" "$WORK/batch-theirs"
    for ((i = 0; i < RUNS; i++)); do
        rm -f "$WORK/batch-out"/* "$WORK/batch-theirs"/*
        timed "$WORK/cli.times" "$CLI" convert --profile "$profile" --output-dir "$WORK/batch-out" "${sources[@]}" \
            >/dev/null
        : >"$WORK/one.times"
        for k in "${!sources[@]}"; do
            eval "iargs=(${ioptions[$k]})"
            eval "oargs=(${ooptions[$k]})"
            timed "$WORK/one.times" ffmpeg -nostdin -loglevel error -y "${iargs[@]}" -i "${sources[$k]}" "${oargs[@]}" \
                "$WORK/batch-theirs/$k.mp4"
        done
        sum_runs "$WORK/one.times" >>"$WORK/ffmpeg.times"
    done
    echo "$name"
    print_row "  user path: clipmoth-cli convert" "$WORK/cli.times" "$WORK/ffmpeg.times"
}

print_header
plan_job "$LUMIA" "$WORK/src1080.mp4"
run_job "1080p H.264 -> Lumia 800x480 MP4" "$WORK/src1080.mp4" mp4 "$IOPTS" "$OOPTS" "$LUMIA"
plan_job "Nokia X3-00 (3GP)" "$SRC720"
run_job "720p -> 3GP H.263 176x144" "$SRC720" 3gp "$IOPTS" "$OOPTS" "Nokia X3-00 (3GP)"
run_job "stream-copy remux 1080p -> MKV" "$WORK/src1080.mp4" mkv " -ss 0" " -c:v copy -c:a copy -map 0:v -map 0:a:0"
plan_job "MP3 Audio" "$WORK/src1080.mp4"
run_job "MP3 audio profile" "$WORK/src1080.mp4" mp3 "$IOPTS" "$OOPTS" "MP3 Audio"
run_batch "batch: 4 x 720p -> Lumia, jobs at once: Auto" "$LUMIA" "${BATCH[@]}"
