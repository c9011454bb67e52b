# Sourced by the Wine harness and the Windows end-to-end script.
# wait_until SECONDS COMMAND...: runs COMMAND every $poll s (0.1 unless set)
# until it succeeds, for up to SECONDS; true once it has.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while :; do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep "${poll:-0.1}"
    done
}
