#!/usr/bin/env bash
# Installs every Debian package Clipmoth needs to build, run, test and benchmark.
# Run as root (or through sudo) on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # tests and benchmarks; clang with libFuzzer for tools/run-fuzz.sh
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # interface
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the fonts the look draws its text with
  fonts-liberation fonts-dejavu-core
  # media engine and the reference programs ffmpeg/ffprobe
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev
  ffmpeg
  # sound, discs, network, signatures
  libsdl2-dev libdvdread-dev libcurl4-openssl-dev libsodium-dev
  # making test discs, seeing windows
  dvdauthor genisoimage xvfb x11-apps imagemagick xdotool
  # private D-Bus buses for the desktop-service tests
  dbus-daemon
  # the Debian package and its checks
  dpkg-dev lintian appstream desktop-file-utils
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
