#!/usr/bin/env bash
# End-to-end tests: the real program driven as a user would, on a display of its own.
#
#   tests/e2e/run.sh linux   build/linux   [--only NAME[,NAME...]]
#   tests/e2e/run.sh windows build/windows [--only NAME[,NAME...]]
#   tests/e2e/run.sh linux-installed build/linux   (the program of dist/*.deb; see linux/installed.py)
#   tests/e2e/run.sh wayland build/linux   (no X server: a headless weston and a portal stand-in)
#   tests/e2e/run.sh wayland-kde527 build/linux   (the same, the stand-in behaving as one desktop does:
#                                                  wayland-kde527, -kde6, -gnome, -hyprland)
#   tests/e2e/run.sh kde build/linux   (no X server: KWin, the real desktop portal and KDE's backend)
#   tests/e2e/run.sh gnome build/linux   (no X server: gnome-shell and gnome-settings-daemon's custom shortcuts)
#   tests/e2e/run.sh sway build/linux   (no X server: sway, headless, as an unprivileged user; keys by wtype)
#
# Starts a private Xvfb (none for wayland, whose compositor the driver starts); for Linux a
# D-Bus session (for AT-SPI; it starts no service of the machine's but those named below) around
# the driver, for Windows a Wine prefix under the build
# folder whose programs share one virtual desktop. Then the driver (driver.py) runs that
# backend's scenarios (scenarios.py, wayland_scenarios.py), each from a clean folder with its
# own program. Prints one line per scenario and "N passed, N failed"; exits non-zero on any
# failure. Every process started here ends with the script, on every path.
set -euo pipefail

USAGE="usage: run.sh linux|windows|wayland[-FLAVOUR]|kde|gnome|sway <build folder> [--only NAMES]"
BACKEND=${1:?$USAGE}
BUILD=$(cd "${2:?$USAGE}" && pwd)
shift 2
HERE=$(cd "$(dirname "$0")" && pwd)

WORK=$(mktemp -d /tmp/keyvane-e2e.XXXXXX)
chmod 755 "$WORK"  # an unprivileged scenario reads its copy of the program from here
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
  # Whatever is left that the run started, whatever its group or session: services that the
  # bus started for it (a desktop portal outlives the bus), and what they started in turn.
  # Each inherited KEYVANE_E2E_RUN, which this shell itself does not have.
  local e
  for e in /proc/[0-9]*/environ; do
    if grep -qzxF "KEYVANE_E2E_RUN=$WORK" "$e" 2>/dev/null; then
      e=${e#/proc/}
      kill -KILL "${e%/environ}" 2>/dev/null || true
    fi
  done
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ $rc -eq 0 ]; then
    rm -rf "$WORK"
  else
    echo "work folder kept: $WORK" >&2
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

unset WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME SESSION_MANAGER KEYVANE_KEYS || true
WAYLAND=false
case "$BACKEND" in wayland | wayland-* | kde | gnome | sway) WAYLAND=true ;; esac
if $WAYLAND; then
  unset DISPLAY XAUTHORITY || true  # nothing of X may be reachable
else
  # A display of our own: Xvfb picks a free number and tells it through the pipe.
  exec 3<> <(:)
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  read -r -t 60 -u 3 DISPLAYNUM || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
  exec 3>&-
  export DISPLAY=":$DISPLAYNUM"
fi

# The whole run is bounded; a longer soak (KEYVANE_SOAK, see soak.py) gets hours.
LIMIT=1800
if [ -n "${KEYVANE_SOAK:-}" ]; then LIMIT=14400; fi

DRIVER=(/usr/bin/python3 "$HERE/driver.py" --backend "$BACKEND" --build "$BUILD" --work "$WORK"
  --screenshots "$BUILD/screenshots" "$@")
case "$BACKEND" in
  linux* | wayland* | kde | gnome | sway)
    mkdir -p "$WORK/home" "$WORK/runtime" "$WORK/config"
    chmod 700 "$WORK/runtime"
    export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config"
    export NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    # The session bus starts only the services linked into a folder of the run's: the
    # accessibility bus here, and whatever a backend adds (the kde one: the real portal).
    # With the system's folders, an installed desktop portal would start on the first
    # question and take the stand-in's name.
    mkdir -p "$WORK/dbus/services"
    ln -s /usr/share/dbus-1/services/org.a11y.Bus.service "$WORK/dbus/services/"
    cat >"$WORK/dbus/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$WORK/dbus/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
</busconfig>
EOF
    if $WAYLAND; then
      # The program picks its platform itself; weston gets a runtime folder of its own.
      unset QT_QPA_PLATFORM || true
    else
      export QT_QPA_PLATFORM=xcb
    fi
    # The driver runs in a session of its own so that the cleanup also ends what D-Bus starts
    # for it (the accessibility bus and registry outlive the session bus otherwise). What the
    # bus, the registry and its helpers say about starting and losing the display is left out.
    noise='dbus-daemon|SpiRegistry|X connection to .* broken|XIO: +fatal IO error|after [0-9]+ requests|Failed to launch bus'
    KEYVANE_E2E_RUN="$WORK" setsid timeout --kill-after=10 "$LIMIT" \
      dbus-run-session --config-file="$WORK/dbus/session.conf" -- "${DRIVER[@]}" \
      > >(grep --line-buffered -v -E "$noise") 2> >(grep --line-buffered -v -E "$noise" >&2) &
    ;;
  windows*)
    export WINEPREFIX="$BUILD/e2e-prefix" WINEDEBUG=${KEYVANE_WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
    wineserver -k 2>/dev/null || true  # whatever an interrupted run left in our prefix
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      DISPLAY='' wineboot -i >"$WORK/wineboot.log" 2>&1
      wineserver -w
    fi
    # Every program runs in one virtual desktop of the screen's size, so that the windows
    # have their Windows frames in the screenshots and the keyboard focus stays with Wine.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    # A program that crashes ends with its backtrace in the scenario's wine.log, rather than
    # behind a dialog of the debugger.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    setsid timeout --kill-after=10 "$LIMIT" "${DRIVER[@]}" &
    ;;
  *)
    echo "no backend $BACKEND (linux, windows, linux-installed, wayland[-FLAVOUR], kde, gnome, sway)" >&2
    exit 2
    ;;
esac
PIDS+=($!)
set +e
wait $!
rc=$?
set -e
exit $rc
