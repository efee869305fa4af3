#!/usr/bin/env bash
# Checks that the layers hold, by the includes of every source file:
# - the non-window library (core, settings, audio, scan, video, export, base) includes nothing
#   from app/ or cli/;
# - no widget header is included outside app/ (the library and the command-line tool link Qt Core only);
# - audio/, core/text/ and core/platform/ stay standard C++: no Qt header at all;
# - what is built into a module alone (video/module/, export/module/) is included by nothing else
#   of the library or the programs, which do not link it: they reach it through the module's table.
# Tests, benchmarks and fuzz targets may use any layer. Prints each offending line; exits 1 on any.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

library=(core settings audio scan video export base)
standard_cpp=(audio core/text core/platform)

widgets_dir=$(find /usr/include -maxdepth 3 -type d -name QtWidgets -path '*qt6*' | head -n 1)
if [[ -z $widgets_dir ]]; then
    echo "check_layers: Qt 6's QtWidgets headers are not installed: the widget classes are unknown" >&2
    exit 1
fi
# Every class header of QtWidgets (QWidget, QDialog, ...), as <QWidget> or <QtWidgets/QWidget>.
widget_classes=$(find "$widgets_dir" -maxdepth 1 -type f -name 'Q*' ! -name '*.h' -printf '%f\n' | sort | paste -sd '|')

sources() { git ls-files -- "${@/%//*.h}" "${@/%//*.cpp}"; }

failed=0
report() {
    local what=$1; shift
    local found
    found=$(grep -HnE "$@" || true)
    if [[ -n $found ]]; then
        echo "$what:" >&2
        echo "$found" >&2
        failed=1
    fi
}

mapfile -t library_files < <(sources "${library[@]}")
mapfile -t windowless_files < <(sources "${library[@]}" cli)
mapfile -t standard_files < <(sources "${standard_cpp[@]}")
mapfile -t outside_video_module < <(sources "${library[@]}" app cli | grep -v '^video/module/')
mapfile -t outside_workbook_module < <(sources "${library[@]}" app cli | grep -v '^export/module/')

report "The library includes the window or the command-line tool" \
    '^\s*#\s*include\s*"(app|cli)/' "${library_files[@]}"
report "A widget header outside app/" \
    "^\s*#\s*include\s*<(QtWidgets(/.*)?|(QtWidgets/)?($widget_classes))>" "${windowless_files[@]}"
report "Qt in the standard C++ part" \
    '^\s*#\s*include\s*<Q' "${standard_files[@]}"
report "The video module's own code included outside the module" \
    '^\s*#\s*include\s*"video/module/' "${outside_video_module[@]}"
report "The workbook module's own code included outside the module" \
    '^\s*#\s*include\s*"export/module/' "${outside_workbook_module[@]}"

if [[ $failed -ne 0 ]]; then
    exit 1
fi
echo "The layers hold: ${#windowless_files[@]} files without widgets, ${#standard_files[@]} of standard C++."
