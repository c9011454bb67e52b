#!/usr/bin/env bash
# check.sh SOURCE_DIR
# Every tracked C++ file is laid out as .clang-format says; bench/ is left to
# whoever works there. Skips (77) without clang-format-14 or a git checkout.
set -uo pipefail
src=$1
if ! command -v clang-format-14 >/dev/null; then
    echo "SKIP: clang-format-14 is not installed"
    exit 77
fi
if ! files=$(git -C "$src" ls-files -- '*.cpp' '*.h' ':!:bench/*' 2>/dev/null) || [ -z "$files" ]; then
    echo "SKIP: $src is not a git checkout"
    exit 77
fi
cd "$src" || exit 1
status=0
while IFS= read -r f; do
    if ! clang-format-14 --dry-run -Werror "$f"; then
        echo "FAIL: $f does not match .clang-format (clang-format-14 -i $f)"
        status=1
    fi
done <<<"$files"
[ "$status" -eq 0 ] && echo "ok: $(wc -l <<<"$files") files match .clang-format"
exit "$status"
