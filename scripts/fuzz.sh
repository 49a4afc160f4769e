#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own (./build-fuzz, or
# $LETTERWIND_FUZZ_BUILD_DIR) and runs each from its seed corpus (tests/fuzz/corpus/<name>) for
# $LETTERWIND_FUZZ_SECONDS seconds (30 unless set), several side by side.
#
#   scripts/fuzz.sh                       every target
#   LETTERWIND_FUZZ_SECONDS=3600 scripts/fuzz.sh MailDocumentReader
#
# An input that breaks a target is kept in build-fuzz/artifacts/; once the fault is mended it
# goes into the target's corpus folder, so every later run tries it first. Inputs found to reach
# new code collect in build-fuzz/corpus/<name> and are reused by later runs on this machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LETTERWIND_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${LETTERWIND_FUZZ_SECONDS:-30}"
jobs="$(nproc 2>/dev/null || echo 2)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

echo "== Fuzzing ${targets[*]} for ${seconds} s each ($build)"
cxx="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$cxx" ]; then
  echo "fuzz: FAILED: clang is not installed; the fuzz targets need clang's libFuzzer" \
       "(Debian: clang-14 and libclang-rt-14-dev, see scripts/install-deps.sh)." >&2
  exit 1
fi
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
     -DLETTERWIND_FUZZ=ON -DLETTERWIND_BUILD_BENCH=OFF >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "fuzz: FAILED: the fuzz build cannot be configured (see above)." >&2
  exit 1
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

source "$root/scripts/test-environment.sh"
# Qt is built without frame pointers: the stack recorded for each allocation made through it
# looks new every time, and the sanitizer keeps every one, so a long run would grow without end.
# A report still shows where the fault happened; replaying the input shows where the memory
# came from.
export ASAN_OPTIONS="$ASAN_OPTIONS:malloc_context_size=0"
# Every input writes the files it reads; in memory where the machine offers it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR="$(mktemp -d -p /dev/shm letterwind-fuzz.XXXXXX)"
  trap 'rm -rf "$scratch" "$TMPDIR"' EXIT
else
  export TMPDIR="$scratch"
fi
mkdir -p "$build/artifacts"

# Each target's exit code goes to a file: the runs are waited for in any order.
run() {
  local name="$1" code=0
  mkdir -p "$build/corpus/$name"
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
    "$build/corpus/$name" "$root/tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1 || code=$?
  echo "$code" >"$scratch/$name.code"
}

for name in "${targets[@]}"; do
  # No more targets at once than the machine has processors.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$name" &
done
wait

failed=()
for name in "${targets[@]}"; do
  if [ "$(cat "$scratch/$name.code" 2>/dev/null)" = 0 ]; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
    echo "fuzz: $name: passed, ${runs:-?} inputs in ${seconds} s"
  else
    failed+=("$name")
    echo "---- fuzz_$name" >&2
    grep -v '^INFO:\|^#[0-9]' "$scratch/$name.log" | tail -60 >&2
    echo "fuzz: $name: FAILED; the input is in $build/artifacts/ (replay: $build/tests/fuzz/fuzz_$name <file>)" >&2
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
