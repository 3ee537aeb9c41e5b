#!/usr/bin/env bash
# Runs the AT-SPI end-to-end suite against a built zintavel-gtk under a
# private X server and session bus; the session bus starts the accessibility
# bus on demand. Exits 77 (skipped) when no Python with pyatspi is at hand or
# the accessibility bus cannot start.
set -euo pipefail
binary=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
python=""
# The system interpreter carries python3-pyatspi; a python3 earlier on PATH
# (a virtual environment) may not.
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python=$(command -v "$candidate")
    break
  fi
done
if [[ -z $python ]]; then
  echo "SKIP: no python3 with pyatspi (python3-pyatspi)"
  exit 77
fi
unset NO_AT_BRIDGE
export GDK_BACKEND=x11 GTK_A11Y=atspi GSETTINGS_BACKEND=memory
# The accessibility bus puts its socket in the runtime folder: a private one.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
# Display numbers from 120 up, clear of the window tests' search from 99 when
# both start at once.
xvfb-run -a -n 120 -s '-screen 0 1280x900x24' \
  dbus-run-session -- "$python" "$here/atspi_end_to_end.py" "$binary" "$@"
