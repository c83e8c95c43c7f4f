#!/usr/bin/env bash
# Installs every Debian package that building and testing Keyvane needs (Debian 12, as root).
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config git clang-format
  # Linux program
  qt6-base-dev libx11-dev libxi-dev libxtst-dev
  # Windows program, cross-built, and Wine to run it
  g++-mingw-w64-x86-64-posix wine wine64
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  # a display and a tray for the end-to-end tests
  xvfb xauth xdotool x11-utils trayer
  # keyboard layouts set on the test display (setxkbmap)
  x11-xkb-utils
  # driving the Linux program's windows as a user would (AT-SPI on the test display), and
  # the opener of documents and web pages it launches
  dbus-daemon dbus-bin at-spi2-core gir1.2-atspi-2.0 python3-gi xdg-utils
  # artwork made at build time
  librsvg2-bin icoutils
  # screenshots of the Windows end-to-end tests (import)
  imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
