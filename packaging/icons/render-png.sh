#!/usr/bin/env bash
# Renders the fixed-size icons from the scalable one. Run after editing the
# SVG and commit the results: building needs no SVG renderer that way.
# Usage: render-png.sh [output-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
id=org.galvorin.Galvorin
for size in $(grep -v '^#' "$here/sizes"); do
    mkdir -p "$out/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$here/$id.svg" -o "$out/${size}x${size}/$id.png"
done
