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

settings_dir=$(mktemp -d)
testbed_pid=""
cleanup() {
  if [[ -n $testbed_pid ]]; then
    kill "$testbed_pid" 2>/dev/null || true
    wait "$testbed_pid" 2>/dev/null || true
  fi
  rm -rf "$settings_dir"
}
trap cleanup EXIT

if ! (exec 3<>/dev/tcp/127.0.0.1/8000) 2>/dev/null; then
  "$build/tools/testbed/kestrune-testbed" &
  testbed_pid=$!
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
"$build/src/app/kestrune" --settings "$settings_dir/settings.xml"
