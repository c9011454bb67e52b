#!/usr/bin/env bash
# Installs the Debian packages that are missing for building and running the
# timer ("run"), for building it and running the whole test suite ("test"),
# or for the benchmarks ("bench").
set -euo pipefail

profile=${1:-run}

run_pkgs=(
    build-essential cmake
    qt6-base-dev qt6-multimedia-dev libqt6multimedia6
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-libav gstreamer1.0-pulseaudio
    fonts-liberation
)
test_pkgs=(
    gstreamer1.0-tools
    pulseaudio pulseaudio-utils
    xvfb xauth xdotool x11-utils
)
bench_pkgs=(
    libxdamage-dev x11-apps
)

pkgs=("${run_pkgs[@]}")
if [ "$profile" = test ] || [ "$profile" = bench ]; then
    pkgs+=("${test_pkgs[@]}")
fi
if [ "$profile" = bench ]; then
    pkgs+=("${bench_pkgs[@]}")
fi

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
