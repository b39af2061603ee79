#!/usr/bin/env bash
# First sound at 64, 128 and 320 kbit/s with and without a 64 KB connect burst, and the pauses
# that follow, for kestrune-play, a hand-built GStreamer pipeline and playbin (see
# first_sound_bench.md).
# Usage: bench/first_sound_bench.sh [SECONDS_PER_RUN] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target kestrune-play kestrune-testbed

python3 "$root/bench/first_sound_bench.py" --build "$build" --seconds "${1:-60}" --rounds "${2:-3}"
