#!/usr/bin/env bash
# Short fuzzing run of one libFuzzer driver. The driver writes its own seed inputs (made by the
# game-data writers) into the corpus folder through GRUX_FUZZ_SEED_DIR; committed seeds are added.
# The test command's run replays every seed and mutates for a few seconds, which finds what a
# change broke; a longer hunt sets GRUX_FUZZ_SECONDS.
set -euo pipefail
driver=$1; seeds=$2; corpus=$3
seconds=${GRUX_FUZZ_SECONDS:-5}
mkdir -p "$corpus"
dirs=("$corpus")
[ -d "$seeds" ] && dirs+=("$seeds")
GRUX_FUZZ_SEED_DIR="$corpus" "$driver" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 "${dirs[@]}"
