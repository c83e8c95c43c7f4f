#!/usr/bin/env bash
# Installs the Debian packages (Debian 12, as root or through sudo) of one or more purposes:
#   run      build and run the Linux program (scripts/run.sh)
#   package  build every download: both programs, the .deb, the zip and the setup (scripts/package.sh)
#   test     build everything and run every test (scripts/test.sh)
# Usage: scripts/deps.sh [purpose...]   Each purpose brings the lists it builds on; none
# means test, which is everything.
set -euo pipefail

RUN=(
  cmake ninja-build g++ pkg-config  # pkg-config: Qt's CMake files call it
  qt6-base-dev libx11-dev libxi-dev libxres-dev
  libglib2.0-dev  # GIO's GSettings: GNOME's custom shortcuts
  librsvg2-bin  # the pictures, rendered from art/*.svg at build time
  qt6-wayland   # the windows of a Wayland session
  python3  # the downloads' README.txt, made from the user guide at build time
)
PACKAGE=(
  # the Windows program, cross-built, its icons and its setup program
  g++-mingw-w64-x86-64-posix icoutils nsis
  # the .deb: dpkg-shlibdeps finds its dependencies (and reads the binaries with file)
  dpkg-dev file
  # checks of what is shipped
  lintian appstream desktop-file-utils
)
TEST=(
  git clang-format libxtst-dev
  # Wine runs the Windows program, its tests and its setup
  wine wine64
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  # a display and a tray for the end-to-end tests
  xvfb xauth xdotool x11-utils trayer openbox
  # keyboard layouts set on the test display (setxkbmap)
  x11-xkb-utils
  # driving the Linux program's windows as a user would (AT-SPI on the test display), and
  # the opener of documents and web pages it launches
  dbus-daemon dbus-bin at-spi2-core gir1.2-atspi-2.0 python3-gi xdg-utils
  # screenshots of the Windows end-to-end tests (import)
  imagemagick
  # the Wayland end-to-end tests: a headless compositor with its screenshooter
  weston
  # and KDE Plasma's own stack: its compositor (which holds the global shortcuts), the desktop
  # portal with KDE's backend, and what the fake-input key presser is built from
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde plasma-wayland-protocols libwayland-dev
  # and GNOME's: the shell (mutter, headless), the settings daemon that runs custom shortcuts,
  # dconf's command line for the tests' look into its settings
  gnome-shell gnome-settings-daemon dconf-cli
  # and sway itself, with keys typed into it through the virtual-keyboard protocol
  sway wtype
)

(($#)) || set -- test
wanted=()
for purpose in "$@"; do
  case $purpose in
    run) wanted+=("${RUN[@]}") ;;
    package) wanted+=("${RUN[@]}" "${PACKAGE[@]}") ;;
    test) wanted+=("${RUN[@]}" "${PACKAGE[@]}" "${TEST[@]}") ;;
    *) echo "deps.sh: unknown purpose '$purpose' (run, package or test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
