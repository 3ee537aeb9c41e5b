#!/usr/bin/env bash
# Runs a command under a private X server, a private session bus and a fresh
# configuration and temporary folder, so window tests never touch the user's
# desktop and several runs at once never meet.
set -euo pipefail
home=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11
# Batches of pasted images write to the user's Pictures folder or home: a
# fresh one, never the real one.
export HOME=$home/home
# A critical warning is a bug (often a widget used after it was freed): fail on it.
export G_DEBUG=fatal-criticals
mkdir -p "$XDG_RUNTIME_DIR" "$home/tmp" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
# The server picks a free display itself and reports it once it accepts
# connections (-displayfd), so runs started together never race for a number
# the way a search of /tmp/.X*-lock does.
cookie=$(mcookie)
export XAUTHORITY=$home/Xauthority
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
mkfifo "$home/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -auth "$XAUTHORITY" \
  3>"$home/displayfd" >"$home/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r display <"$home/displayfd" || [[ -z $display ]]; then
  echo "run_with_display: Xvfb did not start" >&2
  cat "$home/xvfb.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
export DISPLAY=:$display TMPDIR=$home/tmp
status=0
dbus-run-session -- "$@" || status=$?
exit $status
