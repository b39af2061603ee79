#!/usr/bin/env bash
# Draws the program's pictures again (tools/artwork) into src/app/resources/images.
# Usage: scripts/make_artwork.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake -S "$root" -B "$build" -G Ninja > /dev/null
cmake --build "$build" --target kestrune-artwork
"$build/tools/artwork/kestrune-artwork" "$root/src/app/resources/images"
