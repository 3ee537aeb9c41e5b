#!/usr/bin/env bash
# Runs a command under a private X server, a private session bus and a fresh
# configuration folder, so window tests never touch the user's desktop.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11
# A critical warning is a bug (often a widget used after it was freed): fail on it.
export G_DEBUG=fatal-criticals
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec xvfb-run -a -s '-screen 0 1920x1200x24' dbus-run-session -- "$@"
