#!/usr/bin/env bash
# Installs what Letterwind needs, builds it and runs every test, then the sanitizer pass and the
# fuzz targets. Tests run headless and use only temporary folders and servers they start
# themselves on 127.0.0.1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${LETTERWIND_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

source "$root/scripts/test-environment.sh"

cd "$build"
# GUI tests start their own Xvfb (see tests/CMakeLists.txt); the rest run offscreen.
ctest --output-on-failure -j "$jobs" "$@"

# Then the core tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer, and
# every reader of outside files and values fuzzed for a bounded time. Each in a build folder of
# its own; either fails the whole test command.
"$root/scripts/test-sanitized.sh" core
"$root/scripts/fuzz.sh"
