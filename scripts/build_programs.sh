#!/usr/bin/env bash
# Configures one build directory and builds the two programs, which brings
# everything `cmake --install` puts in place (the manual page, the desktop
# entry): run.sh builds so before the README's install line, and test.sh
# checks that line on a fresh directory. build_programs.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
cmake -S . -B "$dir" -G Ninja -DZINTAVEL_GTK=ON >/dev/null
cmake --build "$dir" --target zintavel zintavel-gtk
