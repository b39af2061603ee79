#!/usr/bin/env bash
# Runs Kestrune on a fresh machine: installs what is missing, builds, starts the local test bed
# (which serves the default favorites, the directory and the feeds on 127.0.0.1:8000) unless
# something already listens there, and opens the program with a fresh settings file, so the first
# default favorite plays at a click on the round button. Without a display it says so and plays
# the first default favorite in the terminal instead (scripts/play.sh) until Ctrl+C.
# Usage: scripts/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set): playing the first default" >&2
  echo "favorite with the terminal player instead. Ctrl+C stops it." >&2
  exec "$root/scripts/play.sh"
fi

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target kestrune kestrune-testbed

# shellcheck source=scripts/local_station.sh
source "$root/scripts/local_station.sh"
settings_dir=$(mktemp -d)
trap 'stop_local_testbed; rm -rf "$settings_dir"' EXIT
start_local_testbed "$build" "$settings_dir/testbed-ca.pem"
choose_audio_sink
"$build/src/app/kestrune" --settings "$settings_dir/settings.xml"
