#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 600) side by side, each pinned
# to a core of its own when there are enough, on the corpora kept in the
# sanitizer tree (built first if needed). Ends with each target's figures;
# fails if any target found a crash (the input is kept in
# build-asan/fuzz/work/TARGET/crashes).
# usage: bash fuzz/run.sh [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
san_dir=${GALVORIN_SANITIZE_BUILD_DIR:-build-asan}
bash "$here/scripts/deps.sh" test
GALVORIN_BUILD_DIR=$san_dir bash "$here/scripts/build.sh" \
    -DGALVORIN_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++-14
build=$here/$san_dir/fuzz
targets=(fuzz_strtoint fuzz_cliplist)

# The cores this process may use, one per line.
cores=()
list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
IFS=, read -ra ranges <<<"$list"
for range in "${ranges[@]}"; do
    for core in $(seq "${range%-*}" "${range#*-}"); do
        cores+=("$core")
    done
done

pids=()
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    pin=()
    if [ ${#cores[@]} -ge ${#targets[@]} ] && command -v taskset >/dev/null; then
        pin=(taskset -c "${cores[$i]}")
    fi
    log=$build/work/$target.log
    mkdir -p "$build/work"
    echo "$target: $seconds s${pin:+ on core ${cores[$i]}}, log in $log"
    "${pin[@]}" bash "$here/fuzz/fuzz.sh" "$build/$target" "$here/fuzz/corpus/$target" \
        "$build/work/$target" "$seconds" >"$log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$build/work/$target.log
    if wait "${pids[$i]}"; then
        result=ok
    else
        result="FAILED (see $log)"
        status=1
    fi
    echo "--- $target: $result"
    grep -E '^(stat::|Done )' "$log" || tail -n 30 "$log"
done
exit $status
