#!/usr/bin/env bash
# Builds an optimised Game, generates the demo game beside it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRUX_TESTS=OFF
cmake --build build -j "$(nproc)"
rm -rf build/demo
./build/make_demo_game build/demo
cp build/Game build/demo/Game
cd build/demo
exec ./Game "$@"
