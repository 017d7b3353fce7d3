#!/usr/bin/env bash
# Builds the reader's web page into build-web/site/ (and the browser build's unit tests), with
# Debian's emscripten. Needs the native build's sample issue:
#   build.sh NATIVE_BUILD [JOBS [TARGET...]]     (TARGET site: the page only)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
native=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
export NODE_PATH=/usr/share/nodejs  # emcc's optimiser finds acorn there
emcmake cmake -S "$root" -B "$root/build-web" -DCMAKE_BUILD_TYPE=Release \
  -DLUMO_NATIVE_BUILD="$native" 2>&1 >/dev/null | { grep -v '^configure: ' || true; } >&2
cmake --build "$root/build-web" -j "$jobs" ${3:+--target "${@:3}"}
