#!/usr/bin/env bash
# Jobs with effects side by side: `clipmoth-cli convert` of four 3 s 640x360 clips with old film,
# brightness and saturation, two jobs at once (--jobs 2) against one at a time (--jobs 1). Each
# job has an effect state of its own, so the second job should gain close to a whole processor;
# the goal is a ratio (2 at once / 1 at a time) of at most 0.65. The two settings run alternately,
# RUNS times each, and the medians count (the machine may be shared); the processor seconds
# (user + system) are shown too.
#
# usage: bench/effects_parallel_jobs.sh [BUILD_DIR] [RUNS]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-build}"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
RUNS="${2:-3}"
CLI="$BUILD/bin/clipmoth-cli"
[ -x "$CLI" ] || { echo "build the clipmoth-cli target first ($CLI)" >&2; exit 2; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

clips=()
for i in 1 2 3 4; do
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=s=640x360:r=25:d=3" -f lavfi \
        -i "sine=frequency=$((300 + 100 * i)):duration=3" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest \
        "$WORK/clip$i.mp4"
    clips+=("$WORK/clip$i.mp4")
done

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# run JOBS TIMES_FILE: one batch into a fresh folder; appends "wall cpu".
run() {
    local out
    out="$(mktemp -d -p "$WORK")"
    /usr/bin/time -f "%e %U %S" -o "$WORK/time.txt" "$CLI" convert --profile "Nokia Lumia 510" \
        --output-dir "$out" --set oldFilm=1 --set brightness=40 --set saturation=60 --jobs "$1" \
        "${clips[@]}" >/dev/null
    awk '{printf "%s %.2f\n", $1, $2 + $3}' "$WORK/time.txt" >>"$2"
    rm -rf "$out"
}

for _ in $(seq "$RUNS"); do
    run 1 "$WORK/one.txt"
    run 2 "$WORK/two.txt"
done
one="$(cut -d' ' -f1 "$WORK/one.txt" | median)"
two="$(cut -d' ' -f1 "$WORK/two.txt" | median)"
printf 'four 3 s 640x360 clips, old film + brightness + saturation (median of %s alternating runs)\n' "$RUNS"
printf '  --jobs 1   wall %6.2f s   cpu %6.2f s\n' "$one" "$(cut -d' ' -f2 "$WORK/one.txt" | median)"
printf '  --jobs 2   wall %6.2f s   cpu %6.2f s\n' "$two" "$(cut -d' ' -f2 "$WORK/two.txt" | median)"
awk -v a="$two" -v b="$one" 'BEGIN { printf "  ratio 2 at once / 1 at a time: %.3f (goal <= 0.65)\n", a / b }'
