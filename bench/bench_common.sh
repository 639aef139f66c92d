# Shared by the scripts that run ours and the ffmpeg program on the same job (sourced, not run).
# Sets ROOT, BIN, RUNS, DRIVER, CLI and WORK (a temporary folder removed on exit) from the
# script's first argument, the build folder (default: build), and checks the programs exist.
# Timings are lines "WALL_S PEAK_KB USER_S SYSTEM_S", one per run, as `timed` appends them.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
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

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# timed TIMES_FILE COMMAND...: runs the command and appends its line of figures to TIMES_FILE.
timed() {
    local file="$1"
    shift
    /usr/bin/time -f "%e %M %U %S" -o "$WORK/time.txt" "$@"
    cat "$WORK/time.txt" >>"$file"
}

# sum_runs TIMES_FILE: one line for runs made one after another: wall and processor times added,
# the largest peak memory.
sum_runs() {
    awk '{w += $1; if ($2 > m) m = $2; u += $3; s += $4} END {printf "%.2f %d %.2f %.2f\n", w, m, u, s}' "$1"
}

# The options the option builder gives a profile (`clipmoth-cli plan`): sets IOPTS and OOPTS, and
# INPUT, the input the job reads. plan_job PROFILE PLAN_ARGUMENTS...
plan_job() {
    local profile="$1" out
    shift
    out="$("$CLI" plan --profile "$profile" --output-dir "$WORK" "$@")"
    INPUT="$(sed -n 's/^input: \(.*\)$/\1/p' <<<"$out" | head -n 1)"
    IOPTS="$(sed -n 's/^input-options=\[\(.*\)\]$/\1/p' <<<"$out" | head -n 1)"
    OOPTS="$(sed -n 's/^options=\[\(.*\)\]$/\1/p' <<<"$out" | head -n 1)"
}

# The table: per job the median wall time, peak memory (maximum resident set) and processor use
# (processor seconds, user + system, over wall seconds; above 1 when several cores work) of ours
# and of the ffmpeg program, each with its ratio ours / ffmpeg; last the ratio of processor
# seconds, steadier than wall time on a busy machine.
print_header() {
    printf "%-38s %7s %8s %6s %9s %9s %6s %8s %10s %5s %6s\n" "job (median of $RUNS runs)" "ours s" "ffmpeg s" \
        "time" "ours KB" "ffmpeg KB" "memory" "ours use" "ffmpeg use" "use" "cpu s"
}

# print_row NAME OURS_TIMES FFMPEG_TIMES
print_row() {
    local name="$1" f
    local -a m
    for f in "$2" "$3"; do
        m+=("$(cut -d' ' -f1 "$f" | median)" "$(cut -d' ' -f2 "$f" | median)"
            "$(awk '{print ($1 > 0 ? ($3 + $4) / $1 : 0)}' "$f" | median)" "$(awk '{print $3 + $4}' "$f" | median)")
    done
    awk -v n="$name" -v ot="${m[0]}" -v om="${m[1]}" -v ou="${m[2]}" -v oc="${m[3]}" \
        -v ft="${m[4]}" -v fm="${m[5]}" -v fu="${m[6]}" -v fc="${m[7]}" 'BEGIN {
        printf "%-38s %7.2f %8.2f %6.3f %9d %9d %6.3f %8.2f %10.2f %5.2f %6.3f\n", substr(n, 1, 38), ot, ft,
            (ft > 0 ? ot / ft : 0), om, fm, (fm > 0 ? om / fm : 0), ou, fu, (fu > 0 ? ou / fu : 0),
            (fc > 0 ? oc / fc : 0)
    }'
}
