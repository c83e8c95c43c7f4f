#!/usr/bin/env bash
# Builds the Linux program and starts it on the user's X11 display (under Wayland it runs
# through XWayland). Installs the Debian packages it needs first.
# Usage: scripts/run.sh [arguments for keyvane, e.g. /auto]
set -euo pipefail
cd "$(dirname "$0")/.."

# Global key polling reads the X server's keyboard: there is nothing to do without one.
if [ -z "${DISPLAY:-}" ]; then
  echo "keyvane: no X11 display (DISPLAY is not set); run this from a desktop session." >&2
  exit 1
fi

bash scripts/deps.sh
cmake --preset linux >/dev/null
cmake --build build/linux -j2 --target keyvane
exec build/linux/src/platform/linux/keyvane "$@"
