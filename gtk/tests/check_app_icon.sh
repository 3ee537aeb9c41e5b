#!/usr/bin/env bash
# Fails when the icon the desktop entry names is missing from the installed
# icon folders, in colour or symbolic, or is not well-formed SVG.
set -euo pipefail
data="$(dirname "$0")/../data"
name=$(sed -n 's/^Icon=//p' "$data/io.github.zintavel.Zintavel.desktop.in")
[[ $name == io.github.zintavel.Zintavel ]] || { echo "desktop entry names icon '$name'"; exit 1; }
for icon in "$data/icons/hicolor/scalable/apps/$name.svg" \
            "$data/icons/hicolor/symbolic/apps/$name-symbolic.svg"; do
  [[ -f $icon ]] || { echo "missing $icon"; exit 1; }
  xmllint --noout "$icon"
  grep -q 'viewBox=' "$icon" || { echo "$icon has no viewBox"; exit 1; }
done
