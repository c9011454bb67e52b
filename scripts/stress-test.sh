#!/usr/bin/env bash
# Reruns the whole test suite on a machine made busy on purpose, to show that
# no test depends on a quiet one: both trees are built once (as
# scripts/test.sh builds them), then one busy loop per core the run may use
# runs alongside at normal priority while each round runs the suite in the
# plain tree and then in the sanitizer tree. Stops at the first failing
# round; every round's output is kept in the log folder it names.
#
# usage: stress-test.sh [ROUNDS [CTEST-OPTION...]]
#   bash scripts/stress-test.sh 3                  three rounds, the whole suite
#   bash scripts/stress-test.sh 5 -R tst_cliplist  five rounds of one suite
#   taskset -c 0-5 bash scripts/stress-test.sh 3   confined to six cores, with
#                                                  six busy loops on them
# STRESS_HOGS overrides the number of busy loops (default: nproc, which
# counts the cores of the CPU affinity, so it follows taskset).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/trees.sh
rounds=${1:-3}
[ $# -gt 0 ] && shift
case $rounds in
'' | *[!0-9]*) echo "usage: $0 [ROUNDS [CTEST-OPTION...]]" >&2; exit 2 ;;
esac

bash scripts/deps.sh test
cores=$(nproc)
jobs=$cores
[ "$jobs" -gt 8 ] && jobs=8
hogs=${STRESS_HOGS:-$cores}

bash scripts/build.sh
bash scripts/build.sh --preset sanitize

logs=$(mktemp -d /tmp/galvorin-stress-XXXXXX)
busy=()
stop_hogs() {
    local pid
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${busy[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    busy=()
}
trap stop_hogs EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < hogs; i++)); do
    (while :; do :; done) &
    busy+=($!)
done
echo "$hogs busy loops on $cores cores, ctest -j $jobs, $rounds round(s); logs in $logs"

started=$(date +%s)
for ((round = 1; round <= rounds; round++)); do
    for preset in default sanitize; do
        tree=$(tree_dir "$preset")
        log=$logs/round$round-$(basename "$tree").log
        t0=$(date +%s)
        if tree_test "$preset" -j "$jobs" "$@" >"$log" 2>&1; then
            result=passed
        else
            result=FAILED
        fi
        echo "round $round, $tree: $result in $(($(date +%s) - t0)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
        if [ "$result" = FAILED ]; then
            grep -E '^(FAIL|.*\*\*\*(Failed|Timeout)|.*Not Run)' "$log" >&2 || true
            echo "FAIL: round $round in $tree; the whole output is in $log" >&2
            exit 1
        fi
    done
done
echo "PASS: $rounds round(s) in both trees in $(($(date +%s) - started)) s"
