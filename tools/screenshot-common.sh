# What the tools/screenshot-*.sh scripts share; sourced by them, not run on its own.
# Each script makes its own temporary folder in $work (with $work/run for XDG_RUNTIME_DIR) first.
export SHOT_COMMON="$PWD/tools/screenshot-common.sh"

# shot_clip NAME SIZE SECONDS [RATE [PRESET]]: a test-picture clip with a tone, named like a user's file.
shot_clip() {
  ffmpeg -y -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$2:rate=${4:-25}:duration=$3" \
    -f lavfi -i "sine=frequency=440:duration=$3" -c:v libx264 -preset "${5:-medium}" -pix_fmt yuv420p \
    -c:a aac "$work/$1"
}

# shot_program_folder BUILD [SETTINGS_LINE...]: a program folder of its own in $work/Clipmoth, so
# nothing of the build folder's settings is read or written; each further argument is a line of
# its settings file's [Setup] section.
shot_program_folder() {
  local build=$1
  shift
  mkdir "$work/Clipmoth"
  cp -r "$build/bin/clipmoth" "$build/bin/format.dat" "$build/bin/Data" "$work/Clipmoth/"
  for f in Help.html Load.gif Complete.wav; do [ -e "$build/bin/$f" ] && cp "$build/bin/$f" "$work/Clipmoth/"; done
  if [ $# -gt 0 ]; then
    printf '[Setup]\r\n' > "$work/Clipmoth/Se001.ini"
    for line in "$@"; do printf '%s\r\n' "$line" >> "$work/Clipmoth/Se001.ini"; done
  fi
}

# find_window NAME WIDTH: the id of the visible window with that title and width, within 20 s.
# The shell inside the Xvfb session reads this file again through $SHOT_COMMON.
find_window() {
  local i w
  for i in $(seq 1 100); do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null || true); do
      [ "$(xdotool getwindowgeometry "$w" | sed -n "s/.*Geometry: \([0-9]*\)x.*/\1/p")" = "$2" ] && { echo "$w"; return; }
    done
    sleep 0.2
  done
}

# shot_frame SCREEN.png OUT.png: the window alone, with a soft shadow on a light backdrop.
shot_frame() {
  mkdir -p "$(dirname "$2")"
  convert "$1" -trim +repage \
    \( +clone -background '#1c2733' -shadow 35x12+0+8 \) +swap -background '#e6ebf1' -layers merge +repage \
    -bordercolor '#e6ebf1' -border 24 "$2"
  echo "wrote $2"
}
