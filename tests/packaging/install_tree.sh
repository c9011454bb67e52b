#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the tree: the files and
# nothing else, each valid for the tools that read it, all under one id.
# Usage: install_tree.sh BUILD_DIR SOURCE_DIR VERSION
build=$1 source=$2 version=$3
. "$(dirname "$0")/common.sh"

prefix="$scratch/prefix with space"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }

(cd "$prefix" && find . -type f -printf '%P\n' | sort) >"$scratch/got"
expected_files >"$scratch/want"
diff -u "$scratch/want" "$scratch/got" || fail "installed files differ from the expected tree"

[ -x "$prefix/bin/galvorin" ] || fail "the program is not executable"
check_hardening "$prefix/bin/galvorin" program
check_hardening "$prefix/lib/galvorin/media.so" module
starts "$prefix/bin/galvorin" || fail "the installed program does not start"

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Icon)" = "$app_id" ] || fail "the launcher's icon is not $app_id"
[ "$(key Exec)" = galvorin ] || fail "the launcher does not run galvorin"
[ "$(key Type)" = Application ] || fail "the launcher is not an application"
for category in Utility Clock; do
    case ";$(key Categories)" in *";$category;"*) ;; *) fail "the categories lack $category" ;; esac
done
[ -n "$(key Keywords)" ] || fail "the launcher has no keywords"

grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch the desktop entry"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo's licence is not MIT"
grep -q 'MIT License' "$source/LICENSE" || fail "LICENSE is not the MIT licence"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"
latest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
[ "$latest" = "$version" ] || fail "the metainfo's latest release is $latest, the project's version $version"
[[ $(zcat "$prefix/share/doc/galvorin/changelog.gz") == "galvorin ($version) "* ]] ||
    fail "the changelog's latest entry is not $version"

# The fixed sizes are the scalable icon rendered, at the size their folder says.
for size in $ICON_SIZES; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png is not a $size pixel PNG"
done
bash "$source/packaging/icons/render-png.sh" "$scratch/rendered"
for size in $ICON_SIZES; do
    cmp -s "$scratch/rendered/${size}x${size}/$app_id.png" "$source/packaging/icons/${size}x${size}/$app_id.png" ||
        fail "the ${size}px icon is stale: run packaging/icons/render-png.sh"
done

finish
