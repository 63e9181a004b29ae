#!/usr/bin/env bash
# Builds the tests and the fuzz drivers with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs everything with CTest; then the download tests (a worker
# thread) once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DGRUX_SANITIZE=ON -DGRUX_FUZZ=ON -DGRUX_TESTS=ON
cmake --build build-test -j "$jobs"
cd build-test
ctest --output-on-failure -j "$jobs" --timeout 600

cd ..
cmake -S . -B build-tsan -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DGRUX_TSAN=ON -DGRUX_TESTS=ON
cmake --build build-tsan -j "$jobs" --target test_app
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 \
  build-tsan/test_app --gtest_filter='Download*:ZipExtraction*'
