#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own (./build-fuzz, or
# $LETTERWIND_FUZZ_BUILD_DIR) and runs each from its seed corpus (tests/fuzz/corpus/<name>),
# several side by side. Two ways:
#
#   scripts/fuzz.sh                       every target, the same inputs on every run
#   LETTERWIND_FUZZ_SECONDS=600 scripts/fuzz.sh MailDocumentReader TipsFile
#                                         the targets named, open-ended for that many seconds
#
# Without LETTERWIND_FUZZ_SECONDS (as scripts/test.sh runs it) each target replays its seed
# corpus, then tries a fixed number of inputs that scripts/fuzz_inputs.py makes from that corpus
# and a fixed seed, the same bytes on every machine and every run: a given commit passes or fails
# the same way each time (libFuzzer's own choices follow the code each input reached, which the
# clock and the threads of some targets change). The number is DEFAULT_RUNS below, or the
# target's own "runs" in tests/fuzz/fuzz_<name>.options.
#
# With LETTERWIND_FUZZ_SECONDS each target runs for that time from a seed of the clock, and the
# inputs found to reach new code collect in build-fuzz/corpus/<name>, reused by later timed runs
# on this machine (never by the fixed runs).
#
# tests/fuzz/fuzz_<name>.options may give a target libFuzzer options of its own, one
# "name = value" line each under "[libfuzzer]" (for instance max_len for longer inputs).
#
# An input that breaks a target is kept in build-fuzz/artifacts/; once the fault is mended it
# goes into the target's corpus folder, so every later run tries it first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LETTERWIND_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${LETTERWIND_FUZZ_SECONDS:-}"
jobs="$(nproc 2>/dev/null || echo 2)"
# Inputs of each fixed run, besides the seed corpus: about 20 s for most targets on an idle
# 8-core machine with every target running side by side.
DEFAULT_RUNS=2000
SEED=1
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

if [ -n "$seconds" ]; then
  echo "== Fuzzing ${targets[*]} for ${seconds} s each ($build)"
else
  echo "== Fuzzing ${targets[*]}: a fixed number of inputs each from seed ${SEED} ($build)"
fi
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
# Qt seeds its hashes at random in every process, which changes the order some code takes and
# so the code an input reaches: the fixed runs would not try the same inputs.
export QT_HASH_SEED=0
# Every input writes the files it reads; in memory where the machine offers it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR="$(mktemp -d -p /dev/shm letterwind-fuzz.XXXXXX)"
  trap 'rm -rf "$scratch" "$TMPDIR"' EXIT
else
  export TMPDIR="$scratch"
fi
mkdir -p "$build/artifacts"

# The "name = value" lines of a target's options file, as libFuzzer flags; "runs" is kept for
# the fixed runs.
target_options() {
  local file="$root/tests/fuzz/fuzz_$1.options"
  [ -f "$file" ] || return 0
  sed -n 's/^[[:space:]]*\([a-z_]*\)[[:space:]]*=[[:space:]]*\([^[:space:]]*\)[[:space:]]*$/-\1=\2/p' "$file"
}

# Each target's exit code goes to a file: the runs are waited for in any order.
run() {
  local name="$1" code=0 runs="$DEFAULT_RUNS" max_len="" flags=()
  local option
  for option in $(target_options "$name"); do
    case "$option" in
      -runs=*) runs="${option#-runs=}" ;;
      -max_len=*) max_len="${option#-max_len=}"; flags+=("$option") ;;
      *) flags+=("$option") ;;
    esac
  done
  local started="$SECONDS"
  if [ -n "$seconds" ]; then
    mkdir -p "$build/corpus/$name"
    "$build/tests/fuzz/fuzz_$name" "${flags[@]}" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$build/corpus/$name" "$root/tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1 || code=$?
  else
    # The seed corpus, then the fixed inputs made from it, each run once as it is (libFuzzer
    # given files runs them without choosing anything). They are kept in build-fuzz/inputs for
    # replaying one that fails.
    local inputs="$build/inputs/$name" largest
    rm -rf "$inputs"
    largest="$(find "$root/tests/fuzz/corpus/$name" -type f -printf '%s\n' | sort -n | tail -1)"
    python3 "$root/scripts/fuzz_inputs.py" "$root/tests/fuzz/corpus/$name" "$inputs" "$runs" \
      "${max_len:-$(( ${largest:-0} > 4096 ? ${largest:-0} : 4096 ))}" "$SEED" >"$scratch/$name.digest"
    local files=()
    mapfile -t files < <(find "$root/tests/fuzz/corpus/$name" "$inputs" -type f | sort)
    # Without flags of the target's own: -max_len would cut the files, -runs repeat each one.
    "$build/tests/fuzz/fuzz_$name" -timeout=25 -rss_limit_mb=3072 \
      -artifact_prefix="$build/artifacts/$name-" "${files[@]}" >"$scratch/$name.log" 2>&1 || code=$?
  fi
  echo "$code" >"$scratch/$name.code"
  echo "$((SECONDS - started))" >"$scratch/$name.seconds"
}

for name in "${targets[@]}"; do
  # No more targets at once than the machine has processors.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$name" &
done
wait

failed=()
total=0
for name in "${targets[@]}"; do
  if [ -n "$seconds" ]; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
  else
    runs="$(grep -c '^Executed ' "$scratch/$name.log" || true)"
  fi
  total=$((total + ${runs:-0}))
  if [ "$(cat "$scratch/$name.code" 2>/dev/null)" = 0 ]; then
    if [ -n "$seconds" ]; then
      echo "fuzz: $name: passed, ${runs:-?} inputs in ${seconds} s"
    else
      # The digest of the inputs made: the same on every run says the same bytes were tried.
      echo "fuzz: $name: passed, ${runs:-?} inputs, digest $(cat "$scratch/$name.digest")" \
           "($(cat "$scratch/$name.seconds") s)"
    fi
  else
    failed+=("$name")
    echo "---- fuzz_$name" >&2
    grep -v '^INFO:\|^#[0-9]\|^Running: \|^Executed ' "$scratch/$name.log" | tail -60 >&2
    if [ -z "$seconds" ]; then
      echo "fuzz: $name: the last input tried: $(grep '^Running: ' "$scratch/$name.log" | tail -1)" >&2
    fi
    echo "fuzz: $name: FAILED; the input is in $build/artifacts/ (replay: $build/tests/fuzz/fuzz_$name <file>)" >&2
  fi
done
echo "fuzz: ${total} inputs in all"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
