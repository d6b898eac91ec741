#!/bin/sh
# The short run of one libFuzzer target, ctest's fuzz.<target> (CI's fuzz
# stage: scripts/fuzz short): every seed, then mutations of them up to a
# fixed number of inputs in all, from a fixed random seed. New inputs go to
# a scratch folder in the build folder, emptied first so that every run
# starts from the seeds alone; a finding is written to its crashes/ folder
# (<target> FILE runs it again) and fails the test.
# Usage: short-run.sh TARGET SCRATCH INPUTS SEEDS [libFuzzer options...]
set -eu
target=$1
scratch=$2
inputs=$3
seeds=$4
shift 4
rm -rf "$scratch"
mkdir -p "$scratch/new" "$scratch/crashes"
exec "$target" -runs="$inputs" -seed=1 -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
  -artifact_prefix="$scratch/crashes/" -print_final_stats=1 "$@" "$scratch/new" "$seeds"
