#!/usr/bin/env bash
# boundary.sh SOURCE_DIR BUILD_DIR PROBE_TARGET...
# The program's unit (timer/) and its entry (app/) know only the layer's
# public headers, and its shared code (vcl/common/) no Qt and no Qt glue:
# each probe target, compiled with the include path and flags of one of
# them, must fail for want of the header it includes; and no file in timer/
# or app/ includes a Qt header or one of the layer's own.
# The layer's shared code (vcl/common/) is standard C++ alone, for both
# implementations: it includes the standard library's headers, the layer's
# public ones and its own, nothing else (no Qt, POSIX or Win32 header); no
# header of its own has the name of one in vcl/qt/private/ or
# vcl/win32/private/, as both folders are on the layer's include path; and
# where the MinGW cross compiler is installed, each of its files compiles
# for Windows.
set -uo pipefail
src=$1
build=$2
shift 2
status=0
. "$(dirname "$0")/probes.sh"
check_probes "$build" '(qglobal|formwindow)\.h' "its header is" "$@"
included=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt[A-Za-z]*/|Q[A-Za-z0-9]*[>"]|q[a-z0-9_]*\.h>|private/|vcl/(qt|win32|common)/)' \
    "$src/timer" "$src/app")
if [ -n "$included" ]; then
    echo "FAIL: Qt or the layer's own headers included:"
    echo "$included"
    status=1
else
    echo "ok: timer/ and app/ include no Qt header and none of the layer's own"
fi

# The C++20 standard library's headers, and those of C it carries as <cNAME>.
std_headers=" algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution filesystem format forward_list fstream functional future
    initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
    mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span sstream stack stdexcept stop_token streambuf string string_view syncstream
    system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
    vector version cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype "
common=$src/vcl/common
foreign=""
while IFS= read -r line; do
    file=${line%%:*}
    header=$(sed -E 's/^[^#]*#[[:space:]]*include[[:space:]]*//' <<<"${line#*:*:}")
    case $header in
    \<*\>)
        name=${header#<}
        name=${name%>}
        [[ "$std_headers" == *" $name "* ]] && continue
        ;;
    \"vcl/*\")
        name=${header//\"/}
        [ -f "$src/vcl/include/$name" ] && continue
        ;;
    \"private/*\")
        name=${header//\"/}
        [ -f "$common/$name" ] && continue
        ;;
    esac
    foreign+="$line"$'\n'
done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include' "$common")
if [ -n "$foreign" ]; then
    echo "FAIL: vcl/common includes what is not standard C++, the layer's public headers or its own:"
    printf '%s' "$foreign"
    status=1
else
    echo "ok: vcl/common includes only standard C++, the layer's public headers and its own"
fi
for impl in qt win32; do
    twice=$(comm -12 <(ls "$common/private" | sort) <(ls "$src/vcl/$impl/private" | sort))
    if [ -n "$twice" ]; then
        echo "FAIL: vcl/common/private and vcl/$impl/private both have:" $twice
        status=1
    else
        echo "ok: no header name in both vcl/common/private and vcl/$impl/private"
    fi
done
mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null; then
    # Each header on its own too, as the first thing a file includes.
    for f in "$common"/*.cpp "$common"/private/*.h; do
        if ! out=$(echo "#include \"$f\"" | "$mingw" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only \
            -I"$src/vcl/include" -I"$common" -x c++ - 2>&1); then
            echo "FAIL: ${f#"$src"/} does not compile for Windows:"
            echo "$out"
            status=1
        fi
    done
    [ "$status" -eq 0 ] && echo "ok: vcl/common compiles for Windows ($mingw)"
else
    echo "note: $mingw is not installed; vcl/common not compiled for Windows"
fi
exit "$status"
