#!/usr/bin/env bash
# Serves a signed test update of Clipmoth from this machine, to try the whole update by hand:
#   tools/serve-test-update.sh [PROGRAM_FOLDER [PORT [VERSION]]]
# PROGRAM_FOLDER is an installed Clipmoth (default ~/.local/opt/clipmoth), PORT the local port
# (default 8765), VERSION the version the update announces (default 9.9).
# It makes a test key pair, signs this build's programs with it, writes the manifest, points the
# installed program at this server and at the test key (the settings UpdateURL and UpdateKey in
# its Se001.ini), and serves until Ctrl-C. Then in Clipmoth: Options, "Check Now".
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-$HOME/.local/opt/clipmoth}"
port="${2:-8765}"
version="${3:-9.9}"
build="build"
sign="$build/tools/clipmoth-sign"
[ -d "$folder" ] || { echo "no installed Clipmoth in $folder (tools/install-clipmoth.sh installs one)" >&2; exit 1; }
cmake --build "$build" --target clipmoth-sign >/dev/null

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
for program in clipmoth clipmoth-cli uninstaller Upgrade; do
  [ -f "$build/bin/$program" ] || continue
  cp "$build/bin/$program" "$work/files/$program"
  "$sign" sign "$key" "$work/files/$program"
  echo "http://127.0.0.1:$port/$program" >> "$manifest"
  echo 'DestDir:\' >> "$manifest"
done
echo "<end>" >> "$manifest"

# Points the installed program at this server and key.
python3 - "$folder/Se001.ini" "http://127.0.0.1:$port/up.txt" "$public" <<'PY'
import sys
path, url, key = sys.argv[1:4]
try:
    lines = open(path, encoding="latin-1").read().splitlines()
except FileNotFoundError:
    lines = []
values = {"updateurl": ("UpdateURL", url), "updatekey": ("UpdateKey", key)}
out, section, done = [], None, set()
def flush_missing():
    for k, (name, value) in values.items():
        if k not in done:
            out.append(f"{name}={value}")
            done.add(k)
for line in lines:
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        if section == "setup":
            flush_missing()
        section = s[1:-1].strip().lower()
    elif section == "setup" and "=" in line:
        k = line.split("=", 1)[0].strip().lower()
        if k in values and k not in done:
            line = f"{values[k][0]}={values[k][1]}"
            done.add(k)
    out.append(line)
if section == "setup":
    flush_missing()
if len(done) < len(values):
    out.append("[Setup]")
    flush_missing()
open(path, "w", encoding="latin-1").write("\n".join(out) + "\n")
PY

echo "Serving version $version on http://127.0.0.1:$port/up.txt, signed with the test key $public"
echo "In Clipmoth ($folder/clipmoth): Options, Check Now. Ctrl-C stops the server."
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/files"
