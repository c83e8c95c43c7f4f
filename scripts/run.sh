#!/usr/bin/env bash
# Builds the Linux program (the portable build: its list lives beside it) and starts it on
# the user's X11 display (under Wayland it runs through XWayland). Installs the Debian
# packages that building and running it need first, and nothing else.
# Usage: scripts/run.sh [arguments for keyvane, e.g. /auto]
set -euo pipefail
cd "$(dirname "$0")/.."

# Global key polling reads the X server's keyboard: there is nothing to do without one.
if [ -z "${DISPLAY:-}" ]; then
  echo "keyvane: no X11 display (DISPLAY is not set); run this from a desktop session." >&2
  exit 1
fi

bash scripts/deps.sh run
cmake --preset portable >/dev/null
cmake --build build/portable -j2 --target keyvane
exec build/portable/src/platform/linux/keyvane "$@"
