#!/usr/bin/env bash
# Our preview player against the ffplay program: the same 1080p30 H.264 + AAC source played to
# the end, sound through SDL's dummy driver. Ours draws into the preview's 290x166 display slot
# without a window; ffplay plays into a 290x166 window on a virtual X server (Xvfb), since
# ffplay without a display skips the picture work. Runs alternate between the two.
# Prints, per run and as medians: frames shown, frames dropped, the largest sound-picture offset,
# CPU seconds (user + system of the player process alone). Then the median time of 20 seeks with
# waiting to random places of the source (ours). Goals: no frame dropped, offset under 40 ms,
# CPU at or below ffplay's; seek median under 150 ms.
#
#   bench/player_vs_ffplay.sh [BUILD_DIR]              (default: build)
#   BENCH_RUNS=3 BENCH_SECONDS=20 bench/player_vs_ffplay.sh build
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-build}"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
DRIVER="$BUILD/bin/player_drive"
RUNS="${BENCH_RUNS:-3}"
LENGTH="${BENCH_SECONDS:-20}"
for p in "$DRIVER" /usr/bin/time ffmpeg ffprobe ffplay Xvfb; do
    command -v "$p" >/dev/null || { echo "missing: $p (build the target player_drive; tools/install-deps.sh)" >&2; exit 2; }
done
export SDL_AUDIODRIVER=dummy

WORK="$(mktemp -d)"
XPID=""
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

echo "making a ${LENGTH}-second 1080p30 source..." >&2
SRC="$WORK/src1080.mp4"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$LENGTH" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$LENGTH" -ac 2 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$SRC"
FRAMES="$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$SRC")"

# A virtual X server of our own for ffplay's window.
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPNUM=$n; break; }
done
Xvfb ":$DISPNUM" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
sleep 1

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: >"$WORK/ours.txt"
: >"$WORK/ffplay.txt"
# One untimed run of each first, so both find the source in the page cache.
"$DRIVER" "$SRC" >/dev/null
for ((i = 1; i <= RUNS; i++)); do
    line="$("$DRIVER" "$SRC")"
    shown="$(sed -n 's/.*shown=\([0-9]*\).*/\1/p' <<<"$line")"
    # Late pictures skipped at the display and frames the decoder left out alike.
    dropped=$((FRAMES - shown))
    av="$(sed -n 's/.*max_av_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
    cpu="$(sed -n 's/.*cpu_s=\([0-9.]*\).*/\1/p' <<<"$line")"
    echo "$shown $dropped $av $cpu" >>"$WORK/ours.txt"
    echo "ours   run $i: shown $shown dropped $dropped max A-V ${av} ms CPU ${cpu} s" >&2

    DISPLAY=":$DISPNUM" /usr/bin/time -f "%U %S" -o "$WORK/time.txt" \
        ffplay -autoexit -x 290 -y 166 -loglevel info "$SRC" </dev/null >/dev/null 2>"$WORK/ffplay.err" || true
    cpu="$(awk '{printf "%.2f", $1 + $2}' "$WORK/time.txt")"
    tr '\r' '\n' <"$WORK/ffplay.err" >"$WORK/ffplay.lines"
    dropped="$(sed -n 's/.*fd= *\([0-9]*\).*/\1/p' "$WORK/ffplay.lines" | tail -1)"
    dropped="${dropped:-0}"
    av="$(sed -n 's/.*A-V: *\(-\{0,1\}[0-9.]*\).*/\1/p' "$WORK/ffplay.lines" |
        awk 'BEGIN {m = 0} {v = $1 < 0 ? -$1 : $1; if (v > m) m = v} END {printf "%.1f", m * 1000}')"
    shown=$((FRAMES - dropped))
    echo "$shown $dropped $av $cpu" >>"$WORK/ffplay.txt"
    echo "ffplay run $i: shown $shown dropped $dropped max A-V ${av} ms CPU ${cpu} s" >&2
done

report() {
    local name="$1" file="$2"
    printf "%-7s shown %s dropped %s max A-V %s ms CPU %s s   (medians of %d runs, %s frames in the source)\n" "$name" \
        "$(cut -d' ' -f1 "$file" | median)" "$(cut -d' ' -f2 "$file" | median)" \
        "$(cut -d' ' -f3 "$file" | median)" "$(cut -d' ' -f4 "$file" | median)" "$RUNS" "$FRAMES"
}
report ours "$WORK/ours.txt"
report ffplay "$WORK/ffplay.txt"
ours_cpu="$(cut -d' ' -f4 "$WORK/ours.txt" | median)"
ff_cpu="$(cut -d' ' -f4 "$WORK/ffplay.txt" | median)"
awk -v a="$ours_cpu" -v b="$ff_cpu" 'BEGIN {printf "CPU ours / ffplay: %.2f\n", a / b}'

echo "seek latency (20 seeks with waiting, random places):"
"$DRIVER" "$SRC" --seeks 20 --seed 7
