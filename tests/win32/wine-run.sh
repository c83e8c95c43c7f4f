#!/bin/sh
# Runs a program of the Windows build under Wine, in a prefix of the build's own that is made
# on first use; ctest uses it as the emulator of the cross-built tests.
# Usage: wine-run.sh <prefix> <program.exe> [args...]
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The tests make windows but have no display: Wine's null display driver serves them. A prefix
# made before this setting gets it on its next run.
ready() { [ -f "$prefix/system.reg" ] && grep -q '^"Graphics"="null"' "$prefix/user.reg" 2>/dev/null; }
if ! ready; then
    mkdir -p "$(dirname "$prefix")"
    # Tests start in parallel: one of them makes the prefix, the others wait for it.
    (
        flock 9
        if ! ready; then
            [ -f "$prefix/system.reg" ] || DISPLAY='' wineboot -i >/dev/null 2>&1 || true
            DISPLAY='' wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
            wineserver -w || true
        fi
    ) 9>"$prefix.lock"
fi

# Wine starts its system processes anew (about 3 s) whenever the last program of a prefix has
# ended. An idle keeper holds them while runs follow each other, and ends 10 s after the last.
stamp="$prefix.last-run"
touch "$stamp"
if [ -z "$KEYVANE_WINE_NO_KEEPER" ]; then
    (
        flock -n 8 || exit 0
        while [ $(($(date +%s) - $(stat -c %Y "$stamp"))) -lt 10 ]; do sleep 1; done |
            wine cmd /c pause
    ) 8>"$prefix.keeper" </dev/null >/dev/null 2>&1 &
fi

# A program that opens windows makes Wine start its desktop process, which inherits our output
# and outlives the program by seconds; ctest would wait for it. So the output goes through files.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# Debian's wine picks the 64-bit loader when there is no 32-bit one; wine64 is not on PATH.
status=0
wine "$@" >"$out" 2>"$err" </dev/null || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
