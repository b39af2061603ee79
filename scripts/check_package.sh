#!/usr/bin/env bash
# Builds the Debian package from the desktop preset and checks it as a user's machine would meet
# it: lintian (errors fail, the rest is listed), an install with apt-get, the installed programs,
# the menu entry and AppStream validators, the manual pages, then the removal; and a home install
# whose menu entry GLib loads with ~/.local/bin off PATH. Needs root or sudo for apt-get.
#   scripts/check_package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/deps.sh" --test
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

cmake --preset desktop > /dev/null
cmake --build --preset package
deb=$(ls -t build-desktop/kestrune_*.deb | head -n 1)
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "== lintian (errors fail; warnings and notes are listed)"
lintian --fail-on error --display-info "$deb"

echo "== installed with apt-get"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y -qq "$root/$deb"
trap '"${sudo_cmd[@]}" apt-get remove -y -qq kestrune' EXIT
[[ $(command -v kestrune) == /usr/bin/kestrune ]]
/usr/bin/kestrune --version
/usr/bin/kestrune-play --help > /dev/null
desktop-file-validate /usr/share/applications/kestrune.desktop
grep -qx 'Exec=kestrune' /usr/share/applications/kestrune.desktop
appstreamcli validate --no-net /usr/share/metainfo/io.github.kestrune.Kestrune.metainfo.xml
dpkg-deb -c "$deb" | grep -q '/usr/share/man/man1/kestrune-play.1.gz$'
if [[ -e /usr/share/man/man1/kestrune.1.gz ]]; then
  man -w kestrune kestrune-play
  MANWIDTH=80 man kestrune-play > /dev/null
else
  echo "(this machine's dpkg leaves manual pages out: checked in the package only)"
fi
test -f /usr/share/icons/hicolor/48x48/apps/kestrune.png
test -f /usr/share/doc/kestrune/copyright

echo "== removed"
"${sudo_cmd[@]}" apt-get remove -y -qq kestrune
trap - EXIT
! command -v kestrune > /dev/null
test ! -e /usr/share/applications/kestrune.desktop

echo "== home install: the menu entry names the program by its path"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cmake --install build-desktop --prefix "$home/.local" > /dev/null
entry="$home/.local/share/applications/kestrune.desktop"
desktop-file-validate "$entry"
grep -qx "Exec=$home/.local/bin/kestrune" "$entry"
# GLib refuses an entry whose program is not on PATH; this one must load without ~/.local/bin.
# The program it starts finds no display here, says so and ends.
env -u DISPLAY -u WAYLAND_DISPLAY PATH=/usr/bin:/bin XDG_DATA_HOME="$home/.local/share" \
  gio launch "$entry"
echo "package checks passed"
