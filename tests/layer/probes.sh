# Sourced by the boundary tests of both trees.
# check_probes BUILD_DIR MISSING WHAT PROBE_TARGET...: each probe target,
# compiled with the include path and flags of the program's unit or entry,
# must fail for want of the header it includes (MISSING, a pattern of its
# name); WHAT says what a probe that builds could reach. Sets status=1 on a
# failure.
check_probes() {
    local build=$1 missing=$2 what=$3 probe out
    shift 3
    for probe in "$@"; do
        if out=$(cmake --build "$build" --target "$probe" 2>&1); then
            echo "FAIL: $probe builds: $what within reach"
            status=1
        elif grep -Eq "$missing'?:? (No such file or directory|file not found)" <<<"$out"; then
            echo "ok: $probe finds no header to include"
        else
            echo "FAIL: $probe failed for another reason:"
            echo "$out"
            status=1
        fi
    done
}
