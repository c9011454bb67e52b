#!/usr/bin/env bash
# Runs one fuzz target for SECONDS on its corpus in WORK, which starts as a
# copy of the seeds and keeps what earlier runs found; the seeds themselves
# are never written. A crashing input is kept in WORK/crashes.
# usage: fuzz.sh FUZZER SEEDS WORK SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/crashes"
cp "$seeds"/* "$work/corpus/"
# The clip list target saves a file per input, and a save flushes it to
# disk: in memory that costs nothing and runs several times as many inputs.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
exec "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" "$work/corpus"
