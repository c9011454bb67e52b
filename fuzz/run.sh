#!/usr/bin/env bash
# Builds the fuzz targets in the sanitizer tree and runs each for SECONDS
# (default 600) side by side, each pinned to a core of its own when there are
# enough, on the corpora kept in that tree. Ends with each target's figures;
# fails if any target found a crash (the input is kept in
# build-asan/fuzz/work/TARGET/crashes).
# usage: bash fuzz/run.sh [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
. "$here/scripts/trees.sh"
targets=(fuzz_strtoint fuzz_cliplist)
bash "$here/scripts/deps.sh" test
bash "$here/scripts/build.sh" --preset sanitize --target fuzz_strtoint --target fuzz_cliplist
build=$here/$(tree_dir sanitize)/fuzz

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
