#!/usr/bin/env bash
# check.sh [--fix] SOURCE_DIR
# Every tracked C++ file is laid out as .clang-format says; with --fix, each
# one that is not is rewritten so (the build's "format" target). Skips (77)
# without clang-format-14 or a git checkout.
set -uo pipefail
fix=false
if [ "${1-}" = --fix ]; then
    fix=true
    shift
fi
src=$1
if ! command -v clang-format-14 >/dev/null; then
    echo "SKIP: clang-format-14 is not installed"
    exit 77
fi
if ! files=$(git -C "$src" ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp' 2>/dev/null) || [ -z "$files" ]; then
    echo "SKIP: $src is not a git checkout"
    exit 77
fi
cd "$src" || exit 1
status=0
while IFS= read -r f; do
    clang-format-14 --dry-run -Werror "$f" 2>/dev/null && continue
    if $fix; then
        clang-format-14 -i "$f" && echo "laid out: $f" || status=1
    else
        clang-format-14 --dry-run -Werror "$f"
        echo "FAIL: $f does not match .clang-format (clang-format-14 -i $f, or the build's format target)"
        status=1
    fi
done <<<"$files"
[ "$status" -eq 0 ] && echo "ok: $(wc -l <<<"$files") files match .clang-format"
exit "$status"
