#!/usr/bin/env bash
# Installs the Debian packages Kestrune needs: with no option what building, packaging and running
# it need; with --test also the test tools and the real servers the tests play against. Safe to
# run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config file
  qt6-base-dev
  libpugixml-dev libcurl4-openssl-dev libssl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-libav  # AAC and HE-AAC (v1 and v2) decoding
  gstreamer1.0-tools  # gst-inspect-1.0: which packages hold the elements the program asks for
)
test_packages=(
  clang-14 libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev
  libmp3lame-dev  # the test bed's MP3 stations (avenc_aac makes its AAC ones)
  xvfb xauth fonts-dejavu-core
  dbus  # dbus-run-session: a private session bus for the MPRIS test
  at-spi2-core  # the accessibility bus the screen-reader test listens on
  curl ffmpeg icecast2 mpd liquidsoap openssl
  desktop-file-utils appstream lintian libglib2.0-bin man-db  # the checks of the package
)

case ${1:-} in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/deps.sh [--test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
