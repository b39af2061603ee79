#!/usr/bin/env bash
# kestrune-play's CPU over https against http on the same stream: the test bed serves one station
# on both of its ports, and farm-bench (on PATH) runs `kestrune-play --seconds N` over https and
# over http in turn, pair by pair, and prints the whole-process figures and the ratio of each pair
# (see tls_bench.md).
# Usage: bench/tls_bench.sh [SECONDS_PER_RUN] [PAIRS]     (BUILD=folder to use a build of yours)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-"$root/build-bench"}
seconds=${1:-30}
pairs=${2:-5}
station=/texas-country

if [[ -z ${BUILD:-} ]]; then
  "$root/scripts/deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target kestrune-play kestrune-testbed
fi

work=$(mktemp -d)
"$build/tools/testbed/kestrune-testbed" --port 0 --ca-file "$work/ca.pem" > "$work/testbed.out" &
testbed_pid=$!
trap 'kill "$testbed_pid" 2>/dev/null || true; wait "$testbed_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q "request log" "$work/testbed.out" 2>/dev/null && break
  sleep 0.1
done
plain=$(sed -n 's|.*serving on \(http://[^ ]*\)/$|\1|p' "$work/testbed.out")
secure=$(sed -n 's|.*serving over TLS on \(https://[^ ]*\)/$|\1|p' "$work/testbed.out")
[[ -n $plain && -n $secure ]] || { cat "$work/testbed.out" >&2; exit 1; }

play="$build/tools/play/kestrune-play --seconds $seconds"
export SSL_CERT_FILE="$work/ca.pem" KESTRUNE_AUDIO_SINK="fakesink sync=true"
echo "A: $play $secure$station"
echo "B: $play $plain$station"
farm-bench -n "$pairs" --warmup 1 --timeout $(((pairs + 1) * 2 * (seconds + 5) + 30)) \
  --vs "$play $plain$station" -- $play "$secure$station"
