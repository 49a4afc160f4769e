#!/usr/bin/env bash
# Builds the tests of one kind (core, the default, or gui) with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own (./build-sanitize, or
# $LETTERWIND_SANITIZE_BUILD_DIR) and runs them. Every report ends the test that made it, leaks
# included: a clean run has none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-core}"
case "$kind" in
  core | gui) ;;
  *) echo "usage: $0 [core|gui]" >&2; exit 2 ;;
esac
build="${LETTERWIND_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="$(nproc 2>/dev/null || echo 2)"

echo "== Sanitizer pass: $kind tests with AddressSanitizer and UndefinedBehaviorSanitizer ($build)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLETTERWIND_SANITIZE=ON \
  -DLETTERWIND_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${kind}_tests"

source "$root/scripts/test-environment.sh"
if [ "$kind" = gui ]; then
  # The web engine's own operator new/delete pairs differ in size; that code is not ours.
  export ASAN_OPTIONS="$ASAN_OPTIONS:new_delete_type_mismatch=0"
fi

cd "$build"
ctest --output-on-failure -j "$jobs" -R "^${kind}_"
