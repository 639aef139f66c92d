#!/usr/bin/env bash
# Serves a signed test update of Clipmoth from this machine, to try the whole update by hand:
#   tools/serve-test-update.sh [PROGRAM_FOLDER [PORT [VERSION]]]
# PROGRAM_FOLDER is an installed Clipmoth (default ~/.local/opt/clipmoth), PORT the local port
# (default 8765), VERSION the version the update announces (default 9.9).
# It makes a test key pair, signs a release manifest of this build's programs with it, writes the
# update file, points the installed program at this server and at the test key (the settings
# UpdateURL and UpdateKey in its settings file), and serves until Ctrl-C. Then in Clipmoth:
# Options, "Check Now". When it ends, the two settings get back the values they had before.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-$HOME/.local/opt/clipmoth}"
port="${2:-8765}"
version="${3:-9.9}"
build="build"
sign="$build/tools/clipmoth-sign"
[ -d "$folder" ] || { echo "no installed Clipmoth in $folder (tools/install-clipmoth.sh installs one)" >&2; exit 1; }
cmake --build "$build" --target clipmoth-sign >/dev/null

# The settings file the installed program uses: its own when it has a writable one (a portable
# folder), else the user's.
settings="$folder/Se001.ini"
if [ ! -w "$settings" ]; then
  settings="${XDG_CONFIG_HOME:-$HOME/.config}/clipmoth/Se001.ini"
  mkdir -p "$(dirname "$settings")"
fi

work="$build/test-update"
rm -rf "$work"
mkdir -p "$work/files"
key="$work/test-update.key"
public="$("$sign" keygen "$key")"

# The update: this build's programs, in the program folder itself.
manifest="$work/files/up.txt"
{
  echo "$version"
  echo "A test update to version $version is ready (served from this machine)."
  echo "Download and install it now?"
  echo "<download>"
} > "$manifest"
programs=()
for program in clipmoth clipmoth-cli uninstaller Upgrade; do
  [ -f "$build/bin/$program" ] || continue
  cp "$build/bin/$program" "$work/files/$program"
  programs+=("$program")
  echo "http://127.0.0.1:$port/$program" >> "$manifest"
  echo 'DestDir:\' >> "$manifest"
done
echo "<end>" >> "$manifest"
"$sign" release "$key" "$version" 1 "$work/files" "${programs[@]}" > "$work/files/release.txt"

# Sets (or, for an empty value, removes) UpdateURL and UpdateKey in [Setup] of the settings file;
# prints the values they had, for the restore.
set_keys() {
  python3 - "$settings" "$@" <<'PY'
import sys
path, url, key = sys.argv[1:4]
try:
    lines = open(path, encoding="latin-1").read().splitlines()
except FileNotFoundError:
    lines = []
wanted = {"updateurl": ("UpdateURL", url), "updatekey": ("UpdateKey", key)}
old = {"updateurl": "", "updatekey": ""}
out, section, done = [], None, set()
def add_missing():
    for k, (name, value) in wanted.items():
        if k not in done and value:
            out.append(f"{name}={value}")
        done.add(k)
for line in lines:
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        if section == "setup":
            add_missing()
        section = s[1:-1].strip().lower()
    elif section == "setup" and "=" in line:
        k = line.split("=", 1)[0].strip().lower()
        if k in wanted and k not in done:
            old[k] = line.split("=", 1)[1]
            done.add(k)
            if not wanted[k][1]:
                continue
            line = f"{wanted[k][0]}={wanted[k][1]}"
    out.append(line)
if section == "setup":
    add_missing()
if any(v for k, (_, v) in wanted.items() if k not in done):
    out.append("[Setup]")
    add_missing()
open(path, "w", encoding="latin-1").write("\n".join(out) + "\n" if out else "")
print(old["updateurl"])
print(old["updatekey"])
PY
}

mapfile -t before < <(set_keys "http://127.0.0.1:$port/up.txt" "$public")
restore() {
  set_keys "${before[0]:-}" "${before[1]:-}" >/dev/null
  echo "The settings UpdateURL and UpdateKey in $settings are as they were."
}
trap restore EXIT
trap "exit 130" INT TERM

echo "Serving version $version on http://127.0.0.1:$port/up.txt, signed with the test key $public"
echo "In Clipmoth ($folder/clipmoth): Options, Check Now. Ctrl-C stops the server."
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/files" || true
