#!/usr/bin/env bash
# Configures and builds Letterwind in ./build (or $LETTERWIND_BUILD_DIR): everything, or with
# --program first, the program alone (no test, no benchmark). Other arguments go to CMake's
# configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LETTERWIND_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
targets=()
if [ "${1:-}" = "--program" ]; then
  targets=(--target letterwind)
  shift
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j "$jobs" "${targets[@]}"
