#!/usr/bin/env bash
# Builds the tests and the fuzz drivers with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs everything with CTest; then the download tests (a worker
# thread) once more under ThreadSanitizer; then the optimised build that scripts/run_demo.sh makes
# (the default compiler, Release) with its tests, so what players run is what is checked.
# Every step runs even when an earlier one failed, so one failing test never hides another step's
# result; the script ends with the list of failed steps and a non-zero code when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
jobs=$(nproc)
failed=()

# step NAME COMMAND...: runs the command, notes its name when it fails, and times it.
step() {
  local name=$1
  shift
  local start=$SECONDS
  echo "=== $name"
  if "$@"; then
    echo "=== $name: passed ($((SECONDS - start)) s)"
    return 0
  fi
  echo "=== $name: FAILED ($((SECONDS - start)) s)"
  failed+=("$name")
  return 1
}
# Tests whose build failed are not run (a stale program would report on old code) but count as failed.
not_run() {
  echo "=== $1: not run, its build failed"
  failed+=("$1 (not run)")
}

sanitized_build() {
  cmake -S . -B build-test -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DGRUX_SANITIZE=ON -DGRUX_FUZZ=ON -DGRUX_TESTS=ON &&
    cmake --build build-test -j "$jobs"
}
# CTest's limit only catches a hang that a test's own deadlines missed: the windowed walk through
# every showcase takes minutes on a busy two-core machine under the sanitizers.
timeout=1200
sanitized_tests() {
  (cd build-test && ctest --output-on-failure -j "$jobs" --timeout "$timeout")
}
tsan_build() {
  cmake -S . -B build-tsan -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DGRUX_TSAN=ON -DGRUX_TESTS=ON &&
    cmake --build build-tsan -j "$jobs" --target test_app
}
tsan_tests() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 \
    build-tsan/test_app --gtest_filter='Download*:ZipExtraction*'
}
# The configuration of scripts/run_demo.sh, with the tests on (fuzz drivers need clang: not here).
release_build() {
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRUX_TESTS=ON &&
    cmake --build build-release -j "$jobs"
}
release_tests() {
  (cd build-release && ctest --output-on-failure -j "$jobs" --timeout "$timeout")
}

if step "sanitizer build" sanitized_build; then step "sanitizer tests" sanitized_tests; else not_run "sanitizer tests"; fi
if step "ThreadSanitizer build" tsan_build; then step "ThreadSanitizer tests" tsan_tests; else not_run "ThreadSanitizer tests"; fi
if step "Release build" release_build; then step "Release tests" release_tests; else not_run "Release tests"; fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed steps:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "All steps passed."
