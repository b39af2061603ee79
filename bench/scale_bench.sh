#!/usr/bin/env bash
# Scale figures with thousands of favorites and long result pages (see scale_bench.md): start-up
# CPU at 1,000, 10,000 and 20,000 favorites, a delete from 10,000, a 3,000-station search page and
# the CPU of the favorites' lookups. Offscreen, against an in-process test bed on loopback.
# Usage: bench/scale_bench.sh [startup|delete|page|lookups]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRUNE_BENCH_BUILD:-$root/build-bench}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_BENCH=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build "$build" --target kestrune_scale_bench
QT_QPA_PLATFORM=offscreen "$build/bench/kestrune_scale_bench" "$@"
