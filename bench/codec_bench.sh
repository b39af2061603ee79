#!/usr/bin/env bash
# AAC, Vorbis and Opus in one run: first sound and pauses of a 128 kbit/s AAC station without and
# with a 64 KB burst, then CPU and peak RSS of an AAC, an Ogg Vorbis and an Ogg Opus station,
# kestrune-play beside the hand-built GStreamer pipeline with the same decoder each time (see
# codec_bench.md). Builds build-bench as play_bench.sh does.
# Usage: bench/codec_bench.sh [SECONDS_PER_RUN] [ROUNDS] [OPUS_SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
seconds=${1:-60}
rounds=${2:-3}
opus_seconds=${3:-30}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target kestrune-play kestrune-testbed > /dev/null

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

load
python3 "$root/bench/first_sound_bench.py" --build "$build" --codec aac --rates 128 \
  --seconds "$seconds" --rounds 2 --players "kestrune-play,gst pipeline"
for codec in aac vorbis opus; do
  echo
  load
  [[ $codec == opus ]] && run_seconds=$opus_seconds || run_seconds=$seconds
  python3 "$root/bench/play_bench.py" --build "$build" --codec "$codec" --seconds "$run_seconds" \
    --rounds "$rounds" --players "kestrune-play,gst souphttpsrc" --callgrind-seconds 0
done
load
