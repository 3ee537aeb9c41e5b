#!/usr/bin/env bash
# Installs every Debian package that building, testing and running need.
# Only missing packages are installed; `apt-get update` runs once when needed.
# --bench also installs what the comparison benchmarks link against and run
# against, and sets of real photographs and artworks (mate-backgrounds,
# lomiri-wallpapers, plasma-workspace-wallpapers, ukui-wallpapers) for
# measuring speed and output sizes at equal quality.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git lld
  clang-format clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev libjpeg62-turbo-dev libturbojpeg0-dev libspng-dev libgif-dev libwebp-dev
  libtiff-dev libavif-dev libaom-dev libdeflate-dev libzimg-dev libfreetype-dev libre2-dev
  liblcms2-dev
  libglib2.0-dev libicu-dev libgtk-4-dev libadwaita-1-dev libsoup-3.0-dev
  python3 libxml2-utils desktop-file-utils appstream man-db bsdextrautils libimage-exiftool-perl
  fonts-dejavu-core librsvg2-common xvfb xauth dbus-x11 dbus-daemon at-spi2-core python3-pyatspi openbox
  gnome-session-canberra sound-theme-freedesktop
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libvips-dev libvips-tools imagemagick graphicsmagick libjpeg-turbo-progs time
    mate-backgrounds lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 plasma-workspace-wallpapers
    ukui-wallpapers)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
