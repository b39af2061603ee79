#!/usr/bin/env bash
# Runs Kestrune on a fresh machine: installs what is missing, builds, starts the local test bed
# (which serves the default favorites, the directory and the feeds on 127.0.0.1:8000) unless
# something already listens there, and opens the program with a fresh settings file, so the first
# default favorite plays at a click on the round button. Without a display it says so and plays
# the first default favorite in the terminal instead (scripts/play.sh) until Ctrl+C.
#
# With --community the program talks to the test bed's stand-in of the community directory
# (https://127.0.0.1:8443/xml/...) instead, as the desktop build talks to the real one: the first
# start takes the four most-voted stations as favorites, and search, test-play and play work
# offline. The program trusts the test bed's CA for this run only (SSL_CERT_FILE).
# Usage: scripts/run.sh [--community]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

directory_args=()
case ${1:-} in
  "") ;;
  --community) directory_args=(--directory "community=https://127.0.0.1:8443") ;;
  *)
    echo "usage: scripts/run.sh [--community]" >&2
    exit 2
    ;;
esac

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set): playing the first default" >&2
  echo "favorite with the terminal player instead. Ctrl+C stops it." >&2
  exec "$root/scripts/play.sh"
fi

"$root/scripts/deps.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target kestrune kestrune-testbed

# shellcheck source=scripts/local_station.sh
source "$root/scripts/local_station.sh"
settings_dir=$(mktemp -d)
trap 'stop_local_testbed; rm -rf "$settings_dir"' EXIT
start_local_testbed "$build" "$settings_dir/testbed-ca.pem"
choose_audio_sink
"$build/src/app/kestrune" --settings "$settings_dir/settings.xml" "${directory_args[@]}"
