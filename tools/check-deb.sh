#!/usr/bin/env bash
# The Debian package's round trip on this machine (run as root, or with sudo): builds
# clipmoth_VERSION_ARCH.deb from the build folder with its checks (desktop-file-validate,
# appstreamcli validate, lintian without errors), installs it with apt-get, runs the installed
# clipmoth-cli --help, removes the package, and checks that it left nothing. Any failure ends the
# script with a non-zero status.
#   tools/check-deb.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if dpkg-query -W -f='${Status}' clipmoth 2>/dev/null | grep -q "install ok installed"; then
  echo "clipmoth is already installed as a package; remove it first" >&2
  exit 1
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
deb="$(CLIPMOTH_DEB_CHECK=1 tools/make-deb.sh "$build" "$out" | tail -n 1)"
[ -f "$deb" ] || { echo "no package was built" >&2; exit 1; }
# apt-get reads the local package as the _apt user: a folder everyone may read.
chmod 0755 "$out"
chmod 0644 "$deb"
files="$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed -e 's|^\./|/|' -e 's| -> .*||')"

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "$deb" >/dev/null
help="$(/usr/bin/clipmoth-cli --help)" || { echo "the installed clipmoth-cli --help failed" >&2; exit 1; }
grep -qi "usage" <<<"$help" || { echo "the installed clipmoth-cli --help printed no usage" >&2; exit 1; }
[ -f /usr/lib/clipmoth/packaged ] || { echo "the packaged install has no update marker" >&2; exit 1; }
DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y clipmoth >/dev/null

left=0
if dpkg-query -W -f='${Status}' clipmoth 2>/dev/null | grep -q "installed"; then
  echo "the package is still installed" >&2
  left=1
fi
while IFS= read -r f; do
  case "$f" in
    */) [ -d "$f" ] && [ -n "$(ls -A "$f" 2>/dev/null)" ] && continue ;; # shared folders stay
  esac
  case "$f" in
    /usr/lib/clipmoth* | /usr/bin/clipmoth* | /usr/share/doc/clipmoth* | /usr/share/applications/clipmoth* | \
      /usr/share/metainfo/org.clipmoth* | /usr/share/icons/hicolor/*/apps/clipmoth*)
      if [ -e "$f" ] || [ -L "$f" ]; then
        echo "left behind: $f" >&2
        left=1
      fi
      ;;
  esac
done <<<"$files"
[ "$left" = 0 ] || exit 1
echo "The package $(basename "$deb") installs, runs and removes cleanly."
