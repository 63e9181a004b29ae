#!/usr/bin/env bash
# Builds an optimised Game and the demo game beside it (build/demo), and starts it.
# --test-play starts it as the editor's test play does, with the debug window open; any other
# arguments go to the game as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
for a in "$@"; do
  if [ "$a" = "--test-play" ]; then
    args+=(Test_Of_Main Use_Debug_Window)
  else
    args+=("$a")
  fi
done
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGRUX_TESTS=OFF
cmake --build build -j "$(nproc)"
cd build/demo
exec ./Game ${args[@]+"${args[@]}"}
