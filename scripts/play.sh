#!/usr/bin/env bash
# Plays a station on a fresh machine: installs what is missing, builds, starts the local test bed
# (which serves the default favorites on 127.0.0.1:8000 where no network does) and plays the first
# default favorite with the terminal player until Ctrl+C.
# Usage: scripts/play.sh [kestrune-play options...] [ADDRESS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target kestrune-play kestrune-testbed

args=("$@")
address=http://127.0.0.1:8000/texas-country
if ((${#args[@]} > 0)) && [[ ${args[-1]} != -* ]] &&
   { ((${#args[@]} == 1)) || [[ ${args[-2]} != --seconds ]]; }; then
  address=${args[-1]}
  unset 'args[-1]'
fi

testbed_pid=""
if [[ $address == http://127.0.0.1:8000/* ]] && ! (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; then
  "$build/tools/testbed/kestrune-testbed" &
  testbed_pid=$!
  trap 'kill "$testbed_pid" 2>/dev/null || true; wait "$testbed_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null && break
    sleep 0.1
  done
fi

pulse_socket=${PULSE_SERVER:-${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native}
if [[ -z ${KESTRUNE_AUDIO_SINK:-} && ! -e /dev/snd && ! -S $pulse_socket ]]; then
  echo "No sound device here: decoding into a silent sink (set KESTRUNE_AUDIO_SINK to choose)." >&2
  export KESTRUNE_AUDIO_SINK="fakesink sync=true"
fi
"$build/tools/play/kestrune-play" "${args[@]}" "$address"
