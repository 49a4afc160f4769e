#!/usr/bin/env bash
# Installs what Letterwind needs, builds it and runs every test. Tests run headless and use
# only temporary folders and servers they start themselves on 127.0.0.1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${LETTERWIND_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_DATA_HOME="$scratch/data" LETTERWIND_HOME="$scratch/home"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1

cd "$build"
# GUI tests start their own Xvfb (see tests/CMakeLists.txt); the rest run offscreen.
ctest --output-on-failure -j "$jobs" "$@"
