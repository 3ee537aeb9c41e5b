#!/usr/bin/env bash
# Fails when a desktop source breaks the folder rules: state/ without GTK and
# knowing only the core; pages/ and preview/ knowing only state/, preview/,
# compat/, support/ (and pages/ its own folder) besides the core; no header
# included by bare name; no folder named like a core family, whose headers
# it would shadow on the include path.
set -euo pipefail
cd "$(dirname "$0")/../src"
core="base|json|records|storage|image|metadata|operations|engine|watch|desktop"
allowed() {
    case "$1" in
        state) echo "state|$core" ;;
        pages) echo "pages|state|preview|compat|support|$core" ;;
        preview) echo "preview|state|compat|support|$core" ;;
        *) echo ".*" ;;
    esac
}
status=0
for dir in */; do
    if [[ ${dir%/} =~ ^($core)$ ]]; then
        echo "gtk/src/${dir%/}: the name of a core family" >&2
        status=1
    fi
done
while IFS= read -r -d '' file; do
    folder=${file%%/*}
    [[ $file == */* ]] || folder=""
    if [[ $folder == state ]] && grep -qE '#include <(gtk|gdk|gsk|glib|gio|adwaita|pango)' "$file"; then
        echo "gtk/src/$file: state/ includes a GTK header" >&2
        status=1
    fi
    while IFS= read -r header; do
        if [[ $header != */* ]]; then
            echo "gtk/src/$file: '$header' is included by bare name" >&2
            status=1
        elif [[ -n $folder ]] && ! [[ ${header%%/*} =~ ^($(allowed "$folder"))$ ]]; then
            echo "gtk/src/$file: $folder/ may not include '$header'" >&2
            status=1
        fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/p' "$file")
done < <(find . \( -name '*.hpp' -o -name '*.cpp' \) -printf '%P\0' | sort -z)
exit $status
