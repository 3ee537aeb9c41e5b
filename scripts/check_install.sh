#!/usr/bin/env bash
# Installs a build into a fresh temporary prefix and runs what landed there:
# both programs, the manual page, the desktop entry, the metainfo and icons.
# check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
id=io.github.zintavel.Zintavel
for file in bin/zintavel share/man/man1/zintavel.1; do
  [[ -e $prefix/$file ]] || fail "$file not installed"
done
gtk=0
if [[ -e $prefix/bin/zintavel-gtk ]]; then
  gtk=1
  for file in share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/symbolic/apps/$id-symbolic.svg; do
    [[ -e $prefix/$file ]] || fail "$file not installed"
  done
fi
# The installed programs run from the prefix, with nothing of the build
# tree on their way and no display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zintavel" --version) || fail "zintavel --version exited $?"
[[ $out =~ ^zintavel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "zintavel --version printed '$out'"
out=$(cd "$prefix" && env -u DISPLAY -u WAYLAND_DISPLAY bin/zintavel process --help) || fail "zintavel process --help exited $?"
[[ $out == *--resize* ]] || fail "zintavel process --help does not list --resize"
if ((gtk)); then
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zintavel-gtk" --help) || fail "zintavel-gtk --help exited $?"
  [[ $out == *Usage:*zintavel-gtk* ]] || fail "zintavel-gtk --help printed '$out'"
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
  # The metainfo, the desktop entry it launches and the icon, as installed.
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
fi
page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/zintavel.1" 2>/dev/null | col -b) || fail "man zintavel"
[[ $page == *--rename-template* ]] || fail "installed manual page lacks --rename-template"
[[ $status == 0 ]] && echo "installed and ran: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
exit $status
