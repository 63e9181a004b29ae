#!/usr/bin/env bash
# Builds an optimised Game and the demo game beside it (build/demo), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRUX_TESTS=OFF
cmake --build build -j "$(nproc)"
cd build/demo
exec ./Game "$@"
