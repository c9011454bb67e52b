# Shared by the packaging tests: a scratch directory that goes away, and
# plain failure reports.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "PASS"
}

app_id=org.galvorin.Galvorin

# The files every installation holds, relative to its prefix.
expected_files() {
    local size
    {
        echo bin/galvorin
        echo lib/galvorin/media.so
        echo share/applications/$app_id.desktop
        echo share/metainfo/$app_id.metainfo.xml
        echo share/icons/hicolor/scalable/apps/$app_id.svg
        for size in $ICON_SIZES; do
            echo share/icons/hicolor/${size}x${size}/apps/$app_id.png
        done
        echo share/man/man1/galvorin.1.gz
        echo share/doc/galvorin/changelog.gz
        echo share/doc/galvorin/copyright
    } | sort
}

# Fails unless the ELF file at $1 (a "program" or a "module", $2) has the
# hardening the build asks for: the stack protector, which some function
# of ours needs, so the file calls __stack_chk_fail; RELRO bound at start;
# and for the program PIE and the fortified libc calls.
check_hardening() {
    local elf=$1 kind=$2 symbols dynamic
    symbols=$(readelf -sW "$elf")
    dynamic=$(readelf -dW "$elf")
    grep -q ' UND __stack_chk_fail@' <<<"$symbols" || fail "$elf has no stack protector (no __stack_chk_fail)"
    grep -q 'GNU_RELRO' <<<"$(readelf -lW "$elf")" || fail "$elf has no RELRO"
    grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" || fail "$elf is not bound at start (no BIND_NOW)"
    if [ "$kind" = program ]; then
        grep -q 'FLAGS_1.* PIE' <<<"$dynamic" || fail "$elf is not position independent"
        grep -Eq ' UND __[a-z]+_chk@' <<<"$(grep -v __stack_chk <<<"$symbols")" ||
            fail "$elf calls no fortified libc function (_FORTIFY_SOURCE)"
    fi
}

# Whether the program at $1 comes up and keeps running on a headless
# display until it is stopped.
starts() {
    local dir="$scratch/run.$RANDOM"
    mkdir -p "$dir"
    local rc=0
    (cd "$dir" && QT_QPA_PLATFORM=offscreen timeout 3 "$1" >"$dir/log" 2>&1) || rc=$?
    if [ "$rc" -ne 124 ]; then
        cat "$dir/log" >&2
        return 1
    fi
}
