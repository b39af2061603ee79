#!/usr/bin/env bash
# Plays one 128 kbit/s 44.1 kHz Icecast stream with kestrune-play and with other players, in
# turn, and reports CPU, memory, start-up and stop figures (see play_bench.md).
# Usage: bench/play_bench.sh [SECONDS_PER_RUN] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

"$root/scripts/deps.sh"
if ! command -v mpg123 > /dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq mpg123
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target kestrune-play kestrune-testbed

python3 "$root/bench/play_bench.py" --build "$build" --seconds "${1:-60}" --rounds "${2:-3}"
