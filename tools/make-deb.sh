#!/usr/bin/env bash
# Builds the Debian package of Clipmoth from a build folder:
#   tools/make-deb.sh [BUILD_FOLDER [OUTPUT_FOLDER]]   (defaults: build, the current folder)
# Writes clipmoth_VERSION_amd64.deb. The program folder is /usr/lib/clipmoth (the programs find
# their data beside them); /usr/bin holds links to the programs. A packaged install is updated by
# the package manager: the file "packaged" in the program folder turns the program's own update
# check off, and its settings and files live in the user's folders. The uninstaller and the
# updater are not part of the package. With CLIPMOTH_DEB_CHECK=1 it also runs
# desktop-file-validate, appstreamcli validate and lintian, and fails on an error.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
out="$(cd "${2:-.}" && pwd)"
bin="$build/bin"
version="$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' "$here/common/Version.h")"
arch="$(dpkg --print-architecture)"
[ -n "$version" ] || { echo "no version in common/Version.h" >&2; exit 1; }
for f in clipmoth clipmoth-cli Data/libdvddec.so Data/oldfilm.dat format.dat; do
  [ -f "$bin/$f" ] || { echo "$bin/$f is missing: build the programs first" >&2; exit 1; }
done

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
root="$stage/clipmoth"
lib="$root/usr/lib/clipmoth"
install -d "$lib/Data" "$root/usr/bin" "$root/usr/share/applications" "$root/usr/share/metainfo" \
  "$root/usr/share/icons/hicolor/scalable/apps" "$root/usr/share/icons/hicolor/256x256/apps" \
  "$root/usr/share/icons/hicolor/48x48/apps" "$root/usr/share/doc/clipmoth" "$root/DEBIAN"
for program in clipmoth clipmoth-cli; do
  install -m 0755 "$bin/$program" "$lib/$program"
  ln -s "../lib/clipmoth/$program" "$root/usr/bin/$program"
done
install -m 0644 "$bin/Data/libdvddec.so" "$lib/Data/libdvddec.so"
install -m 0644 "$bin/Data/oldfilm.dat" "$lib/Data/oldfilm.dat"
install -m 0644 "$bin/format.dat" "$lib/format.dat"
for f in Help.html Load.gif Complete.wav; do
  [ -f "$bin/$f" ] && install -m 0644 "$bin/$f" "$lib/$f"
done
echo "Updates of this installation come from the package manager." > "$lib/packaged"
chmod 0644 "$lib/packaged"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$lib/clipmoth" "$lib/clipmoth-cli" \
  "$lib/Data/libdvddec.so"

sed -e 's|"@PROGRAM_FOLDER@/clipmoth"|clipmoth|' -e 's|@ICON@|clipmoth|' "$here/data/clipmoth.desktop.in" \
  > "$root/usr/share/applications/clipmoth.desktop"
sed -e "s|@VERSION@|$version|" -e "s|@DATE@|$(date -u +%Y-%m-%d)|" "$here/data/org.clipmoth.Clipmoth.metainfo.xml" \
  > "$root/usr/share/metainfo/org.clipmoth.Clipmoth.metainfo.xml"
install -m 0644 "$here/data/clipmoth.svg" "$root/usr/share/icons/hicolor/scalable/apps/clipmoth.svg"
[ -f "$bin/clipmoth.png" ] && install -m 0644 "$bin/clipmoth.png" "$root/usr/share/icons/hicolor/256x256/apps/clipmoth.png"
[ -f "$bin/clipmoth-48.png" ] && install -m 0644 "$bin/clipmoth-48.png" "$root/usr/share/icons/hicolor/48x48/apps/clipmoth.png"

cat > "$root/usr/share/doc/clipmoth/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Clipmoth
Source: https://clipmoth.org/

Files: *
Copyright: The Clipmoth developers
License: proprietary
 All rights reserved.
COPYRIGHT
printf 'clipmoth (%s) unstable; urgency=medium\n\n  * Package of Clipmoth %s.\n\n -- The Clipmoth developers <packages@clipmoth.org>  %s\n' \
  "$version" "$version" "$(date -u -R)" | gzip -9n > "$root/usr/share/doc/clipmoth/changelog.gz"
chmod 0644 "$root/usr/share/doc/clipmoth/"*

# The dependencies, from the shared libraries the programs link.
mkdir -p "$stage/debian"
printf 'Source: clipmoth\n\nPackage: clipmoth\nArchitecture: any\n' > "$stage/debian/control"
depends="$(cd "$stage" && dpkg-shlibdeps -O -e"$lib/clipmoth" -e"$lib/clipmoth-cli" -e"$lib/Data/libdvddec.so" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
cat > "$root/DEBIAN/control" <<CONTROL
Package: clipmoth
Version: $version
Architecture: $arch
Maintainer: The Clipmoth developers <packages@clipmoth.org>
Installed-Size: $size
Depends: $depends
Section: video
Priority: optional
Homepage: https://clipmoth.org/
Description: video converter for phones
 Clipmoth converts video files and the titles of a DVD into files for mobile
 phones: pick a phone model or a format, trim, crop and apply picture effects,
 and convert a batch at once. Includes the command-line tool clipmoth-cli.
CONTROL

deb="$out/clipmoth_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

if [ "${CLIPMOTH_DEB_CHECK:-0}" = 1 ]; then
  # Errors fail; warnings are shown (on standard error: standard output names the package).
  desktop-file-validate "$root/usr/share/applications/clipmoth.desktop" >&2
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.clipmoth.Clipmoth.metainfo.xml" >&2
  lintian --fail-on error "$deb" >&2
fi
echo "$deb"
