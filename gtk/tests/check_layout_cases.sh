#!/usr/bin/env bash
# The folder check catches each kind of wrong include: run on a copy of the
# sources with one bad line added per case, it must fail and name that line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/check_layout.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# file to change | line added | what the check must say
cases=(
    'pages/page.cpp|#include "window/wizard.hpp"|pages/ may not include '"'"'window/wizard.hpp'"'"
    'dialogs/help_windows.cpp|#include "window/window_context.hpp"|dialogs/ may not include'
    'support/accessible.cpp|#include "compat/plain_text.hpp"|support/ may not include'
    'window/main_window.cpp|#include "app/app.hpp"|window/ may not include'
    'batch/batch_run.cpp|#include "dialogs/history_dialog.hpp"|batch/ may not include'
    'state/model/app_state.cpp|#include <gtk/gtk.h>|state/ includes a GTK header'
    'preview/image_size.cpp|#include "image_size.hpp"|is included by bare name'
    'newfolder/thing.cpp|#include "state/model/app_state.hpp"|has no row in the table'
)
status=0
bash "$check" "$here/../src" || { echo "the sources themselves fail the check" >&2; status=1; }
for entry in "${cases[@]}"; do
    IFS='|' read -r file line expected <<<"$entry"
    rm -rf "$work/src"
    cp -r "$here/../src" "$work/src"
    mkdir -p "$(dirname "$work/src/$file")"
    echo "$line" >>"$work/src/$file"
    if out="$(bash "$check" "$work/src" 2>&1)"; then
        echo "not caught: $line in $file" >&2
        status=1
    elif [[ $out != *"$expected"* ]]; then
        echo "wrong message for $line in $file: $out" >&2
        status=1
    fi
done
exit $status
