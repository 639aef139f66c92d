#!/usr/bin/env bash
# Makes a small DVD-Video disc for the tests: a VIDEO_TS folder and an ISO image of it.
#
#   tools/make_test_dvd.sh [--norm pal|ntsc] [--label LABEL] OUTDIR
#
# writes OUTDIR/disc/VIDEO_TS/... and OUTDIR/disc.iso (ISO 9660 volume label LABEL, default
# CLIPMOTH_PAL or CLIPMOTH_NTSC). The disc holds three titles, a few seconds each:
#
#   title 1  title set 1, 4:3,  6 s, chapters at 0, 2 and 4 s; AC-3 stereo "en" (440 Hz sine),
#            AC-3 stereo "de" (1000 Hz sine); subtitle "en": a white box low in the picture for
#            the whole title
#   title 2  title set 1, 4:3,  2 s, one chapter; the same two audio tracks; no subtitle
#   title 3  title set 2, 16:9, 4 s, chapters at 0 and 2 s; AC-3 5.1 "fr" (660 Hz sine)
#
# Groups of pictures are 0.4 s (PAL) or 0.5005 s (NTSC) long, so the chapter marks land on them.
# Needs ffmpeg, spumux and dvdauthor (package dvdauthor) and genisoimage.
set -euo pipefail

norm=pal
label=""
while [ $# -gt 0 ]; do
  case "$1" in
    --norm) norm="$2"; shift 2 ;;
    --label) label="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "make_test_dvd: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then echo "usage: make_test_dvd.sh [--norm pal|ntsc] [--label LABEL] OUTDIR" >&2; exit 2; fi
out="$1"

case "$norm" in
  pal) width=720; height=576; rate=25; gop=10; chapters="0,2,4"; chapters3="0,2" ;;
  # 2.002 s is four groups of 15 pictures at 30000/1001.
  ntsc) width=720; height=480; rate=30000/1001; gop=15; chapters="0,2.002,4.004"; chapters3="0,2.002" ;;
  *) echo "make_test_dvd: norm must be pal or ntsc" >&2; exit 2 ;;
esac
[ -n "$label" ] || label="CLIPMOTH_$(echo "$norm" | tr a-z A-Z)"

for tool in ffmpeg spumux dvdauthor genisoimage; do
  command -v "$tool" >/dev/null || { echo "make_test_dvd: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done

mkdir -p "$out"
work="$(mktemp -d "$out/.work.XXXXXX")"
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -y -hide_banner -loglevel error "$@"; }

# One title's program stream: moving test picture, the given audio inputs as AC-3 tracks.
# encode OUT SECONDS ASPECT AUDIO_ARGS...
encode() {
  local outfile="$1" seconds="$2" aspect="$3"
  shift 3
  local inputs=(-f lavfi -i "testsrc2=size=${width}x${height}:rate=${rate}:duration=${seconds}")
  local maps=(-map 0:v)
  local n=1
  for src in "$@"; do
    inputs+=(-f lavfi -i "$src")
    maps+=(-map "$n:a")
    n=$((n + 1))
  done
  ff "${inputs[@]}" "${maps[@]}" -target "$norm-dvd" -aspect "$aspect" -g "$gop" -b:v 1500k -maxrate 3000k \
    -c:a ac3 -b:a 192k -ar 48000 -t "$seconds" "$outfile"
}

# A sine tone on every channel: tone FREQUENCY SECONDS [LAYOUT]
tone() {
  local s="0.5*sin($1*2*PI*t)" layout="${3:-stereo}" expr n
  case "$layout" in stereo) n=2 ;; 5.1) n=6 ;; esac
  expr="$s"
  for _ in $(seq 2 "$n"); do expr="$expr|$s"; done
  echo "aevalsrc=$expr:channel_layout=$layout:sample_rate=48000:duration=$2"
}

encode "$work/t1.mpg" 6 4:3 "$(tone 440 6)" "$(tone 1000 6)"
encode "$work/t2.mpg" 2 4:3 "$(tone 440 2)" "$(tone 1000 2)"
encode "$work/t3.mpg" 4 16:9 "$(tone 660 4 5.1)"

# The subtitle of title 1: one picture, transparent but for a white box.
boxy=$((height - 110))
ff -f lavfi -i "color=c=black@0.0:size=${width}x${height},format=rgba" \
  -vf "drawbox=x=200:y=${boxy}:w=320:h=60:color=white@1.0:t=fill" -frames:v 1 "$work/sub.png"
cat >"$work/sub.xml" <<EOF
<subpictures>
  <stream>
    <spu start="00:00:00.00" end="00:00:06.00" image="$work/sub.png" force="yes"/>
  </stream>
</subpictures>
EOF
spumux -m dvd -s 0 "$work/sub.xml" <"$work/t1.mpg" >"$work/t1s.mpg" 2>"$work/spumux.log" ||
  { cat "$work/spumux.log" >&2; exit 1; }

cat >"$work/dvd.xml" <<EOF
<dvdauthor dest="$out/disc">
  <vmgm />
  <titleset>
    <titles>
      <video format="$norm" aspect="4:3" />
      <audio lang="en" />
      <audio lang="de" />
      <subpicture lang="en" />
      <pgc>
        <vob file="$work/t1s.mpg" chapters="$chapters" />
      </pgc>
      <pgc>
        <vob file="$work/t2.mpg" />
      </pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="$norm" aspect="16:9" widescreen="nopanscan" />
      <audio lang="fr" />
      <pgc>
        <vob file="$work/t3.mpg" chapters="$chapters3" />
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
EOF
rm -rf "$out/disc"
VIDEO_FORMAT="$(echo "$norm" | tr a-z A-Z)" dvdauthor -x "$work/dvd.xml" >"$work/dvdauthor.log" 2>&1 ||
  { cat "$work/dvdauthor.log" >&2; exit 1; }
genisoimage -quiet -dvd-video -V "$label" -o "$out/disc.iso" "$out/disc" 2>"$work/iso.log" ||
  { cat "$work/iso.log" >&2; exit 1; }
