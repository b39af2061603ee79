#!/usr/bin/env bash
# Plays a station on a fresh machine: installs what is missing, builds, starts the local test bed
# (which serves the default favorites on 127.0.0.1:8000 where no network does) and plays the first
# default favorite with the terminal player until Ctrl+C.
# Usage: scripts/play.sh [kestrune-play options...] [ADDRESS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/deps.sh" --test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target kestrune-play kestrune-testbed

args=("$@")
address=http://127.0.0.1:8000/texas-country
if ((${#args[@]} > 0)) && [[ ${args[-1]} != -* ]] &&
   { ((${#args[@]} == 1)) || [[ ${args[-2]} != --seconds ]]; }; then
  address=${args[-1]}
  unset 'args[-1]'
fi

# shellcheck source=scripts/local_station.sh
source "$root/scripts/local_station.sh"
if [[ $address == http://127.0.0.1:8000/* || $address == https://127.0.0.1:8443/* ]]; then
  ca_dir=$(mktemp -d)
  trap 'stop_local_testbed; rm -rf "$ca_dir"' EXIT
  start_local_testbed "$build" "$ca_dir/testbed-ca.pem"
fi
choose_audio_sink
"$build/tools/play/kestrune-play" "${args[@]}" "$address"
