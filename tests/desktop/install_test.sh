#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as an ordinary user would:
#   install_test.sh BUILD_DIR INSTALLED_PROGRAM_TESTS
# The entries are validated with the desktop's own tools; the installed window is started from
# its desktop entry's command and the window test binary is run from the installed bin/, both as
# an unprivileged user with a home and configuration folder of their own.
set -euo pipefail
build=$1
driver=$2

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

for file in bin/quelmoro bin/quelmoro-cli share/quelmoro/mp3blank.htm share/quelmoro/videoblank.htm \
            share/applications/quelmoro.desktop share/metainfo/io.github.quelmoro.Quelmoro.metainfo.xml \
            share/icons/hicolor/scalable/apps/quelmoro.svg share/icons/hicolor/256x256/apps/quelmoro.png \
            share/man/man1/quelmoro.1 share/man/man1/quelmoro-cli.1; do
    [[ -e $prefix/$file ]] || fail "not installed: $file"
done
# The modules, in their own folder, found from there by the installed programs (below).
moduledir=$(sed -n 's/^QUELMORO_INSTALL_MODULEDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for module in libquelmoro-video.so libquelmoro-xlsx.so; do
    [[ -f $prefix/$moduledir/$module ]] || fail "not installed: $moduledir/$module"
done
desktop-file-validate "$prefix/share/applications/quelmoro.desktop"
metainfo=$prefix/share/metainfo/io.github.quelmoro.Quelmoro.metainfo.xml
validation=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $validation"
# Not even a warning: only the pedantic note on the letter case of the id may remain.
if grep -E '^(E|W|I):' <<<"$validation"; then fail "appstreamcli validate: $validation"; fi

# The licence: the text in the tree, the same in the metadata, and the screenshot it shows is
# a picture of the window in the tree, of the size the metadata gives.
source=$(cd "$(dirname "$0")/../.." && pwd)
head -1 "$source/LICENSE" | grep -q 'GNU GENERAL PUBLIC LICENSE' || fail "LICENSE"
grep -q '^ *Version 3, 29 June 2007' "$source/LICENSE" || fail "LICENSE version"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "project_license"
grep -q '^# SPDX-License-Identifier: GPL-3.0-or-later$' "$source/CMakeLists.txt" || fail "SPDX in CMakeLists.txt"
grep -q '^# SPDX-License-Identifier: GPL-3.0-or-later$' "$prefix/share/applications/quelmoro.desktop" \
    || fail "SPDX in the desktop entry"
image=$(grep -o '<image [^>]*>[^<]*</image>' "$metainfo") || fail "no screenshot"
picture=$source/$(sed -E 's|.*/main/([^<]*)</image>|\1|' <<<"$image")
[[ -f $picture ]] || fail "screenshot not in the tree: $picture"
width=$(sed -E 's/.*width="([0-9]+)".*/\1/' <<<"$image")
height=$(sed -E 's/.*height="([0-9]+)".*/\1/' <<<"$image")
file "$picture" | grep -q "PNG image data, $width x $height" || fail "screenshot size: $(file "$picture")"
# Both manual pages say where an installed program keeps its files, and man reads them cleanly.
for page in quelmoro quelmoro-cli; do
    files=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null | sed -n '/^ФАЙЛЫ/,/^[^ ]/p')
    grep -q 'XDG_CONFIG_HOME/quelmoro/' <<<"$files" || fail "$page.1: ФАЙЛЫ: $files"
    warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$page.1: $warnings"
done
grep -qx 'Categories=AudioVideo;Audio;Video;' "$prefix/share/applications/quelmoro.desktop" || fail "categories"
grep -qx 'StartupWMClass=Quelmoro' "$prefix/share/applications/quelmoro.desktop" || fail "StartupWMClass"

# A base shipped with the program, read when the user has none: aria=Россия, кино=СССР.
printf 'aria=\xd0\xee\xf1\xf1\xe8\xff\r\n\xea\xe8\xed\xee=\xd1\xd1\xd1\xd0\r\n' > "$prefix/share/quelmoro/countrybd.txt"
cp "$driver" "$prefix/bin/installed_program_tests"
chmod -R a-w "$prefix"

home=$work/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chown -R 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
run_as_user() {
    "${as_user[@]}" env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}

# --help and --version answer without a display.
[[ $(run_as_user quelmoro --version) == "quelmoro 0.981" ]] || fail "--version"
run_as_user quelmoro --help | grep -q '^Использование: quelmoro' || fail "--help"

# The window starts from the entry's command and keeps running until it is ended.
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/quelmoro.desktop")
status=0
run_as_user timeout 3 $exec_line >"$work/window.log" 2>&1 || status=$?
[[ $status -eq 124 ]] || { cat "$work/window.log" >&2; fail "the window ended by itself ($status)"; }

# The installed tool writes a workbook through the module it finds in the modules' folder.
mkdir -p "$home/Music"
chown -R 65534:65534 "$home/Music" 2>/dev/null || true
run_as_user quelmoro-cli scan --xlsx "$home/list.xlsx" "$home/Music" || fail "quelmoro-cli scan --xlsx"
[[ $(head -c 2 "$home/list.xlsx") == PK ]] || fail "no workbook written by the installed tool"

run_as_user installed_program_tests
[[ ! -e $prefix/bin/set.ini ]] || fail "set.ini next to the installed program"
echo "installed program: OK"
