#!/usr/bin/env bash
# Instructions per second of audio in the steady state, under callgrind: kestrune-play, mpg123
# and the hand-built GStreamer pipeline on one 128 kbit/s test-bed station, each run for SHORT
# and for LONG seconds; (LONG - SHORT) / (LONG - SHORT s) cancels start-up out. Keeps the long
# run's callgrind file of kestrune-play for callgrind_annotate. CODEC=aac|vorbis|opus plays a
# station of that format (play_bench.py's) and the pipeline with its decoder; mpg123 plays only
# the default MP3 station.
# Usage: [PLAYERS="kestrune-play ..."] [CODEC=mp3] bench/cpu_profile.sh BUILD_DIR [SHORT] [LONG]
#        [OUT_DIR]
set -euo pipefail
build=$1
short=${2:-12}
long=${3:-22}
out=${4:-$(mktemp -d)}
sink="fakesink sync=true"
codec=${CODEC:-mp3}
bench=$(cd "$(dirname "$0")" && pwd)

config=()
if [[ $codec != mp3 ]]; then
  python3 -c "import sys; sys.path.insert(0, sys.argv[1]); from play_bench import station_lines
kbps = 96 if sys.argv[2] == 'opus' else 128
print('\n'.join(['[server]', 'bind=127.0.0.1', 'port=0', '']
                + station_lines('/bench', sys.argv[2], kbps, 65536)))" "$bench" "$codec" \
    > "$out/bench.ini"
  config=(--config "$out/bench.ini")
fi
"$build/tools/testbed/kestrune-testbed" --port 0 "${config[@]}" > "$out/testbed.log" 2>&1 &
bed=$!
trap 'kill -INT $bed; wait $bed || true' EXIT
for _ in $(seq 100); do
  grep -q "serving on" "$out/testbed.log" && break
  sleep 0.1
done
base=$(sed -n 's/.*serving on \(http:[^ ]*\)\/$/\1/p' "$out/testbed.log")
url="$base/texas-country"
[[ $codec != mp3 ]] && url="$base/bench"

# Runs "$@" under callgrind for $1 seconds; prints the total instructions.
instructions() {
  local seconds=$1 name=$2
  shift 2
  KESTRUNE_AUDIO_SINK="$sink" valgrind --tool=callgrind --callgrind-out-file="$out/$name.$seconds" \
    "$@" > /dev/null 2>&1 &
  local pid=$!
  sleep "$seconds"
  # A dump on request, as gst-launch under valgrind does not always get to exit on SIGINT.
  callgrind_control -d $pid > /dev/null 2>&1 || true
  kill -INT $pid
  for _ in $(seq 50); do kill -0 $pid 2> /dev/null || break; sleep 0.2; done
  kill -KILL $pid 2> /dev/null || true
  wait $pid 2> /dev/null || true
  # The requested dump and what came after it (if the program got to exit): the whole run.
  cat "$out/$name.$seconds"* | sed -n 's/^summary: \([0-9]*\).*/\1/p' | awk '{t += $1} END {print t}'
}

for player in ${PLAYERS:-kestrune-play mpg123 gst-pipeline}; do
  [[ $player == mpg123 && $codec != mp3 ]] && continue
  case $player in
    kestrune-play) cmd=("$build/tools/play/kestrune-play" "$url") ;;
    mpg123) cmd=(mpg123 -q -o dummy "$url") ;;
    gst-pipeline)
      case $codec in
        mp3) decode=(iradio-mode=true ! icydemux ! mpegaudioparse ! mpg123audiodec) ;;
        aac) decode=(iradio-mode=true ! icydemux ! aacparse ! avdec_aac) ;;
        vorbis) decode=(! oggdemux ! vorbisdec) ;;
        opus) decode=(! oggdemux ! opusdec) ;;
      esac
      cmd=(gst-launch-1.0 -q souphttpsrc "location=$url" "${decode[@]}" ! fakesink sync=true) ;;
  esac
  a=$(instructions "$short" "$player" "${cmd[@]}")
  b=$(instructions "$long" "$player" "${cmd[@]}")
  echo "$player: $(( (b - a) / (long - short) )) instructions per audio second ($a in $short s, $b in $long s)"
done
echo "callgrind files in $out"
