#!/usr/bin/env bash
# Builds the Linux program (the portable build: its list lives beside it) and starts it on
# the user's desktop: X11, or Wayland (through the desktop portal's global shortcuts where the
# desktop has them, else through XWayland). Installs the Debian packages that building and
# running it need first, and nothing else.
# Usage: scripts/run.sh [arguments for keyvane, e.g. /auto]
set -euo pipefail
cd "$(dirname "$0")/.."

# Without a display of either kind there is nothing to show and no keys to take.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "keyvane: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run this from a desktop session." >&2
  exit 1
fi

bash scripts/deps.sh run
cmake --preset portable >/dev/null
cmake --build build/portable -j2 --target keyvane
exec build/portable/src/platform/linux/keyvane "$@"
