#!/usr/bin/env bash
# Fit to size over sources of different kinds: every file at or under its limit, the median fill
# at least 95 % of the limit and none under 85 % (unless the limit is more than the source can
# use: marked "short" when the same job at a rate far above the limit's still comes out under
# 95 % of it), and a fitted job taking at most 2.2 times a single pass at the same settings (the
# rates and frame the fit chose, one pass, no check).
#
#   bench/fit_to_size.sh [BUILD]
#
# BUILD is the build folder (default build; needs clipmoth-cli). The sources are generated with
# ffmpeg: a talking head, sport (fast motion), a screen recording, noise, a dark scene, a DVD
# title (tools/make_test_dvd.sh) and a merge of three files. Environment:
#   FIT_SECONDS  length of the generated clips (default 10)
#   FIT_LIMITS   the limits every source is fitted to (default "2M 3M")
#   FIT_EXTRA    limits the talking head alone is fitted to besides (default "100M"; "" for none)
#   FIT_PROFILE  the profile (default "MP4 Video (H.264/AAC)")
#   FIT_RUNS     how many times each row's fitted and single-pass jobs run (default 1); the
#                times are the medians
# Timings on a shared machine are noisy: the fitted and the single-pass run of each row
# alternate, fitted first on odd runs and single first on even ones.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-build}"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
CLI="$BUILD/bin/clipmoth-cli"
SECONDS_LONG="${FIT_SECONDS:-10}"
LIMITS="${FIT_LIMITS:-2M 3M}"
PROFILE="${FIT_PROFILE:-MP4 Video (H.264/AAC)}"
RUNS="${FIT_RUNS:-1}"
EXTRA="${FIT_EXTRA-100M}"
for p in "$CLI" ffmpeg ffprobe /usr/bin/time; do
    command -v "$p" >/dev/null || { echo "missing: $p" >&2; exit 2; }
done
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

gen() { # gen NAME SECONDS VIDEO-FILTER-GRAPH
    ffmpeg -nostdin -v error -y -f lavfi -i "$3" -f lavfi -i "sine=f=330:d=$2" -t "$2" \
        -c:v libx264 -crf 12 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 160k -shortest "$WORK/$1.mp4"
}
S="$SECONDS_LONG"
echo "making the sources ($S s each) ..." >&2
gen talking "$S" "color=0x3a5570:s=640x360:r=25[bg];testsrc2=s=180x220:r=25,hue=s=0.3[face];[bg][face]overlay=230:70:shortest=1,noise=alls=5:allf=t"
gen sport "$S" "testsrc2=s=640x360:r=25,scroll=h=0.013:v=0.004,noise=alls=10:allf=t"
gen screen "$S" "smptehdbars=s=640x360:r=25,drawbox=x=mod(t*90\,600):y=120+40*sin(t):w=24:h=24:c=white:t=fill,drawgrid=w=80:h=40:c=black@0.4"
gen noise "$S" "color=gray:s=640x360:r=25,noise=alls=70:allf=t"
gen dark "$S" "testsrc2=s=640x360:r=25,eq=brightness=-0.32:contrast=0.45,noise=alls=3:allf=t"
for k in 1 2 3; do gen "part$k" 4 "testsrc2=s=480x270:r=25,hue=H=$k*1.5,noise=alls=6:allf=t"; done
"$ROOT/tools/make_test_dvd.sh" "$WORK/dvd" >/dev/null 2>&1

# run_case NAME LIMIT SOURCE-ARGUMENTS...: one table row.
ROWS="$WORK/rows"
: >"$ROWS"
row=0
run_case() {
    local name="$1" limit="$2"
    shift 2
    row=$((row + 1))
    local plan fit notes out1="$WORK/out/$row-fit" out2="$WORK/out/$row-single"
    mkdir -p "$out1" "$out2"
    plan="$("$CLI" plan --profile "$PROFILE" --output-dir "$out1" --max-size "$limit" "$@" 2>/dev/null || true)"
    fit="$(grep '^fit:' <<<"$plan" || true)"
    if [ -z "$fit" ]; then
        printf '%-9s %6s  refused: %s\n' "$name" "$limit" "$(grep '^refused:' <<<"$plan" | cut -c10-)" >>"$ROWS"
        return
    fi
    local vrate arate w h short=""
    vrate="$(sed -E 's/.*video ([0-9]+) kbit.*/\1/' <<<"$fit")"
    arate="$(sed -E 's/.*audio ([0-9]+) kbit.*/\1/' <<<"$fit")"
    w="$(sed -E 's/.*frame ([0-9]+)x([0-9]+).*/\1/' <<<"$fit")"
    h="$(sed -E 's/.*frame ([0-9]+)x([0-9]+).*/\2/' <<<"$fit")"
    local fitted=("$CLI" convert --jobs 1 --profile "$PROFILE" --output-dir "$out1" --max-size "$limit" "$@")
    local single=("$CLI" convert --jobs 1 --profile "$PROFILE" --output-dir "$out2" --set "videoBitRate=${vrate}000"
        --set "audioBitRate=${arate}000" --set "outputWidth=$w" --set "outputHeight=$h" "$@")
    local tf ts k
    : >"$WORK/tfs"
    : >"$WORK/tss"
    for ((k = 1; k <= RUNS; k++)); do
        rm -rf "$out1"/* "$out2"/*
        if ((k % 2)); then
            /usr/bin/time -f %e -o "$WORK/tf" "${fitted[@]}" >/dev/null 2>"$WORK/err" || true
            /usr/bin/time -f %e -o "$WORK/ts" "${single[@]}" >/dev/null 2>>"$WORK/err" || true
        else
            /usr/bin/time -f %e -o "$WORK/ts" "${single[@]}" >/dev/null 2>>"$WORK/err" || true
            /usr/bin/time -f %e -o "$WORK/tf" "${fitted[@]}" >/dev/null 2>>"$WORK/err" || true
        fi
        tail -1 "$WORK/tf" >>"$WORK/tfs"
        tail -1 "$WORK/ts" >>"$WORK/tss"
    done
    median() { sort -g "$1" | awk '{a[NR]=$1} END { print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2 }'; }
    tf="$(median "$WORK/tfs")"
    ts="$(median "$WORK/tss")"
    local file bytes limitBytes
    file="$(find "$out1" -type f | head -1)"
    limitBytes="$(sed -E 's/^fit: ([0-9]+) bytes.*/\1/' <<<"$fit")"
    if [ -z "$file" ]; then
        # The encoder's own refusal (its coarsest quantiser spends more than the limit leaves) is
        # a clean answer, not a fault.
        if grep -q 'cannot be made to fit: its encoder needs' "$WORK/err"; then
            printf '%-9s %6s  refused by the encoder: %s\n' "$name" "$limit" \
                "$(grep -o 'needs at least [0-9]* kbit/s' "$WORK/err" | tail -1)" >>"$ROWS"
        else
            printf '%-9s %6s  FAILED: %s\n' "$name" "$limit" "$(tail -1 "$WORK/err")" >>"$ROWS"
        fi
        tail -1 "$ROWS" >&2
        return
    fi
    bytes="$(stat -c %s "$file")"
    # What the encoders made of their rates: kbit/s of the packets over the file's length.
    local dur vgot agot
    dur="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")"
    vgot="$(ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$file" |
        awk -v d="$dur" '{s += $1} END { printf "%d", (d > 0 ? s * 8 / d / 1000 : 0) }')"
    agot="$(ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 "$file" |
        awk -v d="$dur" '{s += $1} END { printf "%d", (d > 0 ? s * 8 / d / 1000 : 0) }')"
    # A file under 95 % of its limit: the same job at a rate far above the limit's shows the most
    # this picture can use; under 95 % of the limit too, the source needs less ("short").
    if ((bytes * 100 < limitBytes * 95)); then
        local most="$WORK/out/$row-most" rich
        rich=$((limitBytes * 8 * 10 / (SECONDS_LONG > 0 ? SECONDS_LONG : 1) / 1000))
        ((rich > 20000)) || rich=20000
        mkdir -p "$most"
        "$CLI" convert --jobs 1 --profile "$PROFILE" --output-dir "$most" --set "videoBitRate=${rich}000" \
            --set "audioBitRate=${arate}000" --set "outputWidth=$w" --set "outputHeight=$h" "$@" >/dev/null 2>&1 || true
        local mostFile mostBytes
        mostFile="$(find "$most" -type f | head -1)"
        mostBytes="$( [ -n "$mostFile" ] && stat -c %s "$mostFile" || echo 0)"
        ((mostBytes > 0 && mostBytes * 100 < limitBytes * 95)) && short="short(most $mostBytes)"
    fi
    awk -v n="$name" -v l="$limit" -v b="$bytes" -v lb="$limitBytes" -v tf="$tf" -v ts="$ts" -v fr="${w}x${h}" \
        -v v="$vrate" -v a="$arate" -v vg="$vgot" -v ag="$agot" -v s="$short" 'BEGIN {
        printf "%-9s %6s %10d %10d %6.1f%% %8.1f %8.1f %5.2fx %9s %5d %5d %4d %4d %s%s\n", n, l, b, lb, 100 * b / lb,
               tf, ts, (ts > 0 ? tf / ts : 0), fr, v, vg, a, ag, (b > lb ? "OVER " : ""), s }' >>"$ROWS"
    tail -1 "$ROWS" >&2
}

for limit in $LIMITS; do
    for src in talking sport screen noise dark; do
        run_case "$src" "$limit" "$WORK/$src.mp4"
    done
    run_case dvd "$limit" --dvd "$WORK/dvd/disc.iso" --titles 1
    run_case merge3 "$limit" --merge "$WORK/part1.mp4" "$WORK/part2.mp4" "$WORK/part3.mp4"
done
for limit in $EXTRA; do run_case talking "$limit" "$WORK/talking.mp4"; done

# v_kb and a_kb: the rates the fit asked for; v_got and a_got: what the encoders made (the
# second pass is given the sound's unspent share besides v_kb).
printf '%-9s %6s %10s %10s %7s %8s %8s %6s %9s %5s %5s %4s %4s\n' source limit bytes limit_B fill fit_s single_s \
    ratio frame v_kb v_got a_kb a_got
cat "$ROWS"
awk '$3 ~ /^[0-9]+$/ && $0 !~ /short/ { gsub("%", "", $5); print $5 }' "$ROWS" | sort -g |
    awk '{a[NR]=$1} END { if (NR) printf "median fill (rows not marked short): %.1f%%, lowest %.1f%%\n", (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2, a[1] }'
awk '$8 ~ /x$/ { sub("x", "", $8); print $8 }' "$ROWS" | sort -g |
    awk '{a[NR]=$1} END { if (NR) printf "time over a single pass: median %.2fx, highest %.2fx\n", (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2, a[NR] }'
if grep -q 'OVER\|FAILED' "$ROWS"; then echo "a file is over its limit or failed" >&2; exit 1; fi
