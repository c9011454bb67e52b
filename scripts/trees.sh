# Sourced by the scripts that build and test, from the checkout's top: the
# trees of CMakePresets.json, each built and tested through its presets.
# GALVORIN_BUILD_DIR moves the default tree, GALVORIN_SANITIZE_BUILD_DIR
# the sanitize tree and GALVORIN_WINDOWS_BUILD_DIR the windows tree (the
# MinGW-w64 cross-build, tested under Wine) to another folder (relative to the checkout); CMake is
# then pointed at that folder, as a build or test preset always uses its
# configure preset's own.

# tree_moved PRESET: the folder the tree was moved to, or nothing.
tree_moved() {
    case $1 in
    default) echo "${GALVORIN_BUILD_DIR:-}" ;;
    sanitize) echo "${GALVORIN_SANITIZE_BUILD_DIR:-}" ;;
    windows) echo "${GALVORIN_WINDOWS_BUILD_DIR:-}" ;;
    esac
}

# tree_dir PRESET: where the tree is (the folders of CMakePresets.json).
tree_dir() {
    local moved
    moved=$(tree_moved "$1")
    if [ -n "$moved" ]; then
        echo "$moved"
        return
    fi
    case $1 in
    default) echo build ;;
    sanitize) echo build-asan ;;
    *) echo "build-$1" ;;
    esac
}

# tree_configure PRESET CMAKE-OPTION...
tree_configure() {
    local preset=$1 moved
    shift
    moved=$(tree_moved "$preset")
    cmake --preset "$preset" ${moved:+-B "$moved"} "$@"
}

# tree_build PRESET CMAKE-BUILD-OPTION...
tree_build() {
    local preset=$1 moved
    shift
    moved=$(tree_moved "$preset")
    if [ -n "$moved" ]; then
        cmake --build "$moved" "$@"
    else
        cmake --build --preset "$preset" "$@"
    fi
}

# tree_test PRESET CTEST-OPTION...
tree_test() {
    local preset=$1 moved
    shift
    moved=$(tree_moved "$preset")
    if [ -n "$moved" ]; then
        # What the test presets say.
        ctest --test-dir "$moved" --output-on-failure --timeout 600 "$@"
    else
        ctest --preset "$preset" "$@"
    fi
}
