#!/usr/bin/env bash
# Installs everything Telvane needs to build, test and run, from Debian 12's packages.
# Safe to run twice: apt-get skips what is already there.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache mold pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-websockets-dev libgl-dev
  qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins libqt6sql6-sqlite
  qcoro-qt6-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev libcurl4-openssl-dev
  libraw-dev libtiff-dev libpng-dev libjpeg62-turbo-dev libraw-bin libexif-dev libcfitsio-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  qt6-multimedia-dev libqt6multimedia6 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-libav
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libstb-dev wine64
  python3 python3-dbusmock dbus dbus-x11
  xvfb xauth x11-utils imagemagick curl
  fonts-dejavu-core fonts-noto-core fonts-wqy-microhei
  lintian desktop-file-utils appstream librsvg2-bin help2man dpkg-dev xdotool
)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
