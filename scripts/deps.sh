#!/usr/bin/env bash
# Installs the Debian packages that are missing for building and running the
# timer ("run"), for also building its Debian package ("package"), for
# building it and running the whole test suite ("test"), for the
# benchmarks ("bench"), or for cross-building the Windows program and
# running its tests under Wine ("windows").
set -euo pipefail

profile=${1:-run}

run_pkgs=(
    build-essential cmake
    qt6-base-dev libxcb1-dev pkg-config
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-libav gstreamer1.0-pulseaudio
    fonts-liberation fonts-lato
    # The desktop's own alarm sound, for an alarm whose clip cannot play.
    sound-theme-freedesktop
)
# CPack's Debian generator finds libraries with file(1) and computes the
# dependencies with dpkg-shlibdeps.
package_pkgs=(
    dpkg-dev file
)
test_pkgs=(
    gstreamer1.0-tools
    # x264enc, for the H.264 clips the tests make as a phone would.
    gstreamer1.0-plugins-ugly
    pulseaudio pulseaudio-utils
    xvfb xauth xdotool x11-utils python3
    openbox
    # The end-to-end tests' own session bus, their real clicks (XTest), a
    # real notification daemon, and the stand-in services written in Python.
    dbus-daemon dbus-bin libxtst6 dunst python3-dbus python3-gi
    # The window-driving suites again as Wayland clients of a headless weston.
    weston qt6-wayland
    # The screen reader's end of the accessibility stack, on buses of the
    # test's own.
    at-spi2-core python3-pyatspi
    desktop-file-utils appstream lintian librsvg2-bin
    # The stacks of a suite that hangs, and of one that crashes.
    gdb
    # The sanitizer tree and the fuzz targets; llvm-14 has the symbolizer
    # that turns the sanitizers' stacks into names.
    clang-14 libclang-rt-14-dev llvm-14
    # The layout check of the C++ files.
    clang-format-14
)
bench_pkgs=(
    libxdamage-dev x11-apps
    # The bare player's reference with GStreamer's own X sink; the start-up
    # instruction counts.
    gstreamer1.0-x valgrind
)
windows_pkgs=(
    cmake make
    # The cross-compiler, with the posix thread model std::thread needs, and
    # its binutils (objdump checks what the program imports, windres builds
    # its resources); widl for COM interfaces missing from its headers.
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    # The Windows tree's test library (one header, usable with MinGW).
    doctest-dev
    # Runs the tests; wine gives the wine command, wine64 the 64-bit loader.
    wine wine64
    # Wine's own faces for dialogs and boxes; the layout's Arial stand-ins.
    fonts-wine fonts-liberation
    # X extensions Wine's X11 driver opens at run time (modes, input, cursors).
    libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3
    # Wine decodes clips through the host's GStreamer; the tools and x264enc
    # make the tests' clips.
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-libav gstreamer1.0-tools gstreamer1.0-plugins-ugly
    # The installer, made by CPack's NSIS generator.
    nsis
    # icotool, which makes the program's icon (.ico) from the launcher's PNGs.
    icoutils
    # The harness: a virtual display with a window manager (without one each
    # DestroyWindow under Wine waits 2 s), xprop to see it up, xdotool to drive
    # the program, a null sink on a private sound server, a private session
    # bus; Python for the end-to-end helpers.
    xvfb xauth openbox x11-utils xdotool pulseaudio pulseaudio-utils dbus-daemon python3
)

pkgs=("${run_pkgs[@]}")
case $profile in
run) ;;
package) pkgs+=("${package_pkgs[@]}") ;;
test) pkgs+=("${package_pkgs[@]}" "${test_pkgs[@]}") ;;
bench) pkgs+=("${package_pkgs[@]}" "${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
windows) pkgs=("${windows_pkgs[@]}") ;;
*) echo "usage: $0 [run|package|test|bench|windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
