#!/usr/bin/env bash
# Builds the Debian package from the build tree and inspects it: its control
# fields, its files, lintian's verdict, and the program it carries starting.
# Usage: deb.sh BUILD_DIR VERSION
build=$1 version=$2
. "$(dirname "$0")/common.sh"

(cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$scratch/out/galvorin_${version}_$arch.deb
[ -f "$deb" ] || { ls -R "$scratch/out"; echo "FAIL: no $deb" >&2; exit 1; }

# Read whole before matching: a pipe that grep -q closes early fails the
# writer under pipefail.
field() { dpkg-deb --field "$deb" "$1"; }
dpkg-deb --info "$deb" >"$scratch/info"
[ "$(field Package)" = galvorin ] || fail "package name"
[ "$(field Version)" = "$version" ] || fail "version"
[ "$(field Architecture)" = "$arch" ] || fail "architecture"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer is not a name and address"
[ -n "$(field Description)" ] || fail "no description"
grep -q '^ Description: .\+' "$scratch/info" || fail "no summary line"
grep -q '^  [A-Za-z]' "$scratch/info" || fail "no long description"

# Found from the program's links, and those only loaded at run time.
depends=$(field Depends)
for pkg in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-pulseaudio \
    fonts-liberation fonts-lato; do
    names=$(echo "$depends" | tr ',' '\n' | sed 's/(.*//; s/ //g')
    grep -qxF "$pkg" <<<"$names" || fail "does not depend on $pkg"
done
[[ $depends == *"libqt6core6 (>= "* ]] || fail "library dependencies carry no versions"
[[ $depends != *multimedia* ]] || fail "depends on Qt Multimedia"
# Without it Qt runs the program through XWayland on a Wayland session.
recommends=$(field Recommends | tr ',' '\n' | sed 's/(.*//; s/ //g')
grep -qxF qt6-wayland <<<"$recommends" || fail "does not recommend qt6-wayland"
# The desktop's alarm sound, for an alarm whose clip cannot play.
grep -qxF sound-theme-freedesktop <<<"$recommends" || fail "does not recommend sound-theme-freedesktop"

dpkg-deb --contents "$deb" >"$scratch/contents"
if grep -v ' root/root ' "$scratch/contents"; then
    fail "files not owned by root"
fi
awk '$1 ~ /^-/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$scratch/contents" | sort >"$scratch/got"
expected_files >"$scratch/want"
diff -u "$scratch/want" "$scratch/got" || fail "packaged files differ from the expected tree"
grep -q '^-rwxr-xr-x .* \./usr/bin/galvorin$' "$scratch/contents" || fail "the program is not executable"

dpkg-deb -x "$deb" "$scratch/root"
kind=$(file -b "$scratch/root/usr/bin/galvorin")
[[ $kind == *", stripped" ]] || fail "the program is not stripped: $kind"
starts "$scratch/root/usr/bin/galvorin" || fail "the packaged program does not start"

check_hardening "$scratch/root/usr/bin/galvorin" program
check_hardening "$scratch/root/usr/lib/galvorin/media.so" module

# Nothing to do at installation or removal: the module is private, so no
# ldconfig.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||; /^$/d' | sort >"$scratch/control-files"
diff -u <(printf '%s\n' control md5sums) "$scratch/control-files" || fail "the package has maintainer scripts"

# Clean: nothing above lintian's informational notes.
lintian --display-level '>=warning' "$deb" >"$scratch/lintian" 2>&1 || true
if grep -v 'running with root privileges' "$scratch/lintian"; then
    fail "lintian has complaints"
fi

finish
