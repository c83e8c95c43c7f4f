#!/usr/bin/env bash
# End-to-end tests of the Linux build: the real binary on a private Xvfb with a tray host,
# keys injected through xdotool and XTest, the windows driven through AT-SPI.
# Usage: tests/e2e/linux/run.sh <build folder, e.g. build/linux>
# Prints one line per scenario and "N passed, N failed"; exits non-zero on any failure.
set -euo pipefail

BUILD=$(cd "${1:?usage: run.sh <build/linux>}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
for f in src/platform/linux/keyvane tests/linux/xtkey tests/linux/shot tests/linux/argv_probe; do
  [ -x "$BUILD/$f" ] || { echo "missing $BUILD/$f: build the linux preset first" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/keyvane-e2e.XXXXXX)
chmod 755 "$WORK"  # the unprivileged scenario reads the copied binary from here
PIDS=()
cleanup() {
  local rc=$?
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do  # the X server last
    kill -- "-${PIDS[i]}" 2>/dev/null || kill "${PIDS[i]}" 2>/dev/null || true
    wait "${PIDS[i]}" 2>/dev/null || true
  done
  # The driver records every process group it starts, in case it was killed itself.
  if [ -f "$WORK/pgids" ]; then
    while read -r g; do kill -KILL -- "-$g" 2>/dev/null || true; done <"$WORK/pgids"
  fi
  rm -rf "$WORK"
  exit $rc
}
trap cleanup EXIT INT TERM

# A display of our own: Xvfb picks a free number and tells it through the pipe.
exec 3<> <(:)
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
read -r -t 30 -u 3 DISPLAYNUM || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
exec 3>&-
export DISPLAY=":$DISPLAYNUM"

mkdir -p "$WORK/home" "$WORK/runtime" "$WORK/config"
chmod 700 "$WORK/runtime"
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config"
unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY SESSION_MANAGER || true
export QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

setsid trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
  >"$WORK/trayer.log" 2>&1 &
PIDS+=($!)

# The driver runs in a session of its own so that the cleanup also ends what D-Bus starts for
# it (the accessibility bus and registry outlive the session bus otherwise).
setsid timeout --kill-after=10 600 dbus-run-session -- /usr/bin/python3 "$HERE/e2e.py" \
  --build "$BUILD" --work "$WORK" --screenshots "$BUILD/screenshots" "${@:2}" \
  2> >(grep --line-buffered -v -E 'dbus-daemon|SpiRegistry' >&2) &
PIDS+=($!)
set +e
wait $!
rc=$?
set -e
exit $rc
