#!/usr/bin/env bash
# The sanitizer reports folder: "clear" empties it before the tests,
# "check" fails, showing them, if any report was written.
# usage: reports.sh clear|check DIR
set -euo pipefail
dir=$2
case $1 in
clear)
    rm -rf "$dir"
    mkdir -p "$dir"
    ;;
check)
    shopt -s nullglob
    reports=("$dir"/*)
    if [ ${#reports[@]} -eq 0 ]; then
        echo "no sanitizer reports"
        exit 0
    fi
    for report in "${reports[@]}"; do
        echo "--- $(basename "$report")"
        cat "$report"
    done
    echo "FAIL: ${#reports[@]} sanitizer report(s)" >&2
    exit 1
    ;;
*)
    echo "usage: $0 clear|check DIR" >&2
    exit 2
    ;;
esac
