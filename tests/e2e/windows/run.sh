#!/usr/bin/env bash
# End-to-end tests of keyvane.exe under Wine, on a display of their own.
#
#   tests/e2e/windows/run.sh <build folder of the windows preset>
#
# Wine runs in a private prefix under the build folder, as a virtual desktop (so that the
# windows have their Windows frames in the screenshots and keyboard focus stays with Wine).
# Keys are injected with xdotool; outcomes are read from disk, from the Wine registry and
# from the windows themselves (through a small helper of ours). Prints one line per
# scenario and "N passed, N failed"; exits non-zero on any failure.
set -uo pipefail

build=$(realpath "${1:?usage: $0 <build/windows>}")
exe=$build/bin/keyvane.exe
probe=$build/e2e/keyvane_probe.exe
tool=$build/e2e/keyvane_wintool.exe
for f in "$exe" "$probe" "$tool"; do
    [ -f "$f" ] || { echo "missing $f: build the windows preset first" >&2; exit 2; }
done

export WINEPREFIX=$build/e2e-prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shots=$build/screenshots
work=$(mktemp -d "$build/e2e-work.XXXXXX")
logs=$work/logs
mkdir -p "$shots" "$logs"

TIMEOUT=${KEYVANE_E2E_TIMEOUT:-40}  # seconds to wait for anything to happen
xvfb_pid=""
pids=()  # every Windows program we started

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
    if [ "${failed:-1}" -eq 0 ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- display and prefix --------------------------------------------------------------------

start_display() {
    local fifo=$work/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$logs/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local n
    read -r -t 30 n <"$fifo" || { echo "Xvfb did not start" >&2; exit 2; }
    export DISPLAY=:$n
}

make_prefix() {
    wineserver -k 2>/dev/null  # whatever an interrupted run left in our prefix
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        DISPLAY='' wineboot -i >"$logs/wineboot.log" 2>&1
        wineserver -w
    fi
    # Every program runs in one virtual desktop of the screen's size.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Keyvane /f >/dev/null 2>&1
    wineserver -w
}

# --- helpers -----------------------------------------------------------------------------

winpath() { winepath -w "$1" 2>/dev/null; }
tool() { wine "$tool" "$@" 2>/dev/null | tr -d '\r'; }

# Waits until `command...` succeeds; fails after TIMEOUT seconds.
wait_for() {
    local end=$((SECONDS + TIMEOUT))
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.3
    done
}
window_shown() { tool rect "$1" >/dev/null; }
window_gone() { ! tool rect "$1" >/dev/null; }
process_ended() { ! kill -0 "$1" 2>/dev/null; }
running() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }
file_has_lines() { [ -f "$1" ] && [ "$(grep -c . "$1")" -ge "$2" ]; }

# Starts keyvane.exe from a folder; its pid goes to $started.
start_keyvane() {
    local dir=$1
    shift
    wine "$dir/keyvane.exe" "$@" >>"$logs/keyvane.log" 2>&1 &
    started=$!
    pids+=("$started")
}

# Waits for a started program to end and puts its exit code in $code.
await_exit() {
    code=""
    wait_for process_ended "$1" || return 1
    wait "$1" 2>/dev/null
    code=$?
}

# Keys go to Wine only while one of its windows has the X focus. Wine moves the focus between
# its windows itself; taking it from one of them (to the desktop window) would make Wine close
# an open menu. So the desktop is focused only when no window has the focus.
focus_desktop() {
    local f root w
    f=$(xdotool getwindowfocus 2>/dev/null)
    root=$(xwininfo -root -int 2>/dev/null | awk '/Window id/ {print $4}')
    if [ -z "$f" ] || [ "$f" -le 1 ] || [ "$f" = "$root" ]; then
        w=$(xdotool search --name "Wine desktop" 2>/dev/null | head -1)
        [ -n "$w" ] && xdotool windowfocus --sync "$w" 2>/dev/null
    fi
    true
}

keys() {
    focus_desktop
    xdotool key --delay 80 "$@"
}

type_text() {
    focus_desktop
    xdotool type --delay 40 -- "$1"
}

# Holds a combination for a moment, as a person presses a shortcut.
hold() {
    focus_desktop
    xdotool keydown --delay 60 "$@"
    sleep 0.3
    local up=()
    for ((i = $#; i >= 1; i--)); do up+=("${!i}"); done
    xdotool keyup --delay 60 "${up[@]}"
}

# Clicks at a point of a window's client area, in pixels at 96 DPI as laid out.
click_client() {
    local r x y w h
    r=$(tool client "$1") || return 1
    read -r x y w h <<<"$r"
    xdotool mousemove $((x + $2)) $((y + $3)) click "${4:-1}"
}

screenshot() {
    local r x y w h
    xdotool mousemove 2 2  # no button under the pointer is drawn hot
    r=$(tool rect "$1") || return 1
    read -r x y w h <<<"$r"
    sleep 0.5  # let the window finish painting
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shots/$2.png" 2>>"$logs/import.log"
}

# The tray icon: ours is the only one, at the right end of the taskbar.
tray_point() {
    local r x y w h
    r=$(tool tray) || return 1
    read -r x y w h <<<"$r"
    echo "$((x + w - 10)) $((y + h / 2))"
}
tray_icon_shown() {
    local p px py colours
    p=$(tray_point) || return 1
    read -r px py <<<"$p"
    colours=$(import -window root -crop "14x14+$((px - 7))+$((py - 7))" +repage -format '%k' info: 2>/dev/null)
    [ "${colours:-1}" -gt 4 ]
}
tray_click() {
    local p px py
    p=$(tray_point) || return 1
    read -r px py <<<"$p"
    xdotool mousemove "$px" "$py" click --repeat "${2:-1}" --delay 120 "$1"
}

# Ends the running instance through its tray menu, as the user does; its exit code goes to $code.
exit_through_tray() {
    tray_click 3 || return 1
    sleep 1
    keys Down Return
    await_exit "$1"
}

# A folder with the program and the probe beside it.
new_folder() {
    local dir=$work/$1
    mkdir -p "$dir"
    cp "$exe" "$dir/keyvane.exe"
    cp "$probe" "$dir/probe.exe"
    echo "$dir"
}

# --- scenarios ---------------------------------------------------------------------------

passed=0
failed=0
result() {
    if [ "$2" = ok ]; then
        echo "PASS $1"
        passed=$((passed + 1))
    else
        echo "FAIL $1: $2"
        failed=$((failed + 1))
    fi
}

# Kills what a failed scenario left running, so that the next one starts clean.
reset_programs() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    pids=()
}

crlf='\r\n'
bom=$'\xEF\xBB\xBF'
suffix='<P align=""center""></P>'

# 1. A row of the list file beside the exe launches its program once, with its parameters and
# window mode, while the keys are held; here while the About dialog of the first tick is open.
scenario_launch() {
    local dir probe_w line
    dir=$(new_folder launch)
    probe_w=$(winpath "$dir/probe.exe")
    line="\"\",\"Shift-Ctrl-K$suffix\",\"Probe$suffix\",$probe_w,\"alpha \"\"two words\"\" 3\",\"Maximized$suffix\",1,0,1,0,K"
    printf '%s%s\r\n' "$bom" "$line" >"$dir/shortcut.list"
    start_keyvane "$dir"
    launch_pid=$started
    wait_for window_shown "About" || { echo "the About dialog did not open"; return; }
    screenshot "About" about
    keys Escape  # Esc does not close the About dialog
    sleep 0.5
    window_shown "About" || { echo "Esc closed the About dialog"; return; }
    hold shift ctrl k
    wait_for file_has_lines "$dir/probe.log" 1 || { echo "the probe was not started"; return; }
    sleep 2  # a second launch would come within 0.7 s
    local got expected="show=3|alpha|two words|3"
    got=$(tr -d '\r' <"$dir/probe.log")
    [ "$got" = "$expected" ] || { echo "probe.log holds '$got', expected '$expected'"; return; }
    echo ok
}

# 2. A second start while one runs: "Application is already running!", exit code -1 (255).
scenario_second_instance() {
    local dir text
    dir=$work/launch
    running "${launch_pid:-}" || { echo "no first instance"; return; }
    start_keyvane "$dir"
    local second=$started
    wait_for window_shown "Keyvane" || { echo "no message box"; return; }
    text=$(tool text "Keyvane")
    grep -qx "Application is already running!" <<<"$text" || { echo "message box says '$text'"; return; }
    keys Return
    await_exit "$second" || { echo "the second instance did not end"; return; }
    [ "$code" = 255 ] || { echo "exit code $code, expected 255"; return; }
    kill -0 "$launch_pid" 2>/dev/null || { echo "the first instance ended too"; return; }
    # The first instance ends through its tray menu with exit code 0.
    tray_icon_shown || { echo "no tray icon"; return; }
    click_client "About" 10 10
    keys alt+F4  # closes the About dialog, as its close box does
    wait_for window_gone "About" || { echo "About did not close"; return; }
    exit_through_tray "$launch_pid" || { echo "Exit in the tray menu did not end the program"; return; }
    [ "$code" = 0 ] || { echo "exit code $code after Exit, expected 0"; return; }
    echo ok
}

# 3. A list file that holds only the UTF-8 mark: "File is empty." and the program ends.
scenario_empty_list() {
    local dir text
    dir=$(new_folder empty)
    printf '%s' "$bom" >"$dir/shortcut.list"
    start_keyvane "$dir"
    local pid=$started
    wait_for window_shown "keyvane" || { echo "no error box"; return; }
    text=$(tool text "keyvane")
    grep -qx "File is empty." <<<"$text" || { echo "error box says '$text'"; return; }
    window_shown "Keyvane 1.1" && { echo "the main window was shown"; return; }
    keys Return
    await_exit "$pid" || { echo "the program did not end"; return; }
    [ "$code" = 0 ] || { echo "exit code $code"; return; }
    [ "$(cat "$dir/shortcut.list")" = "$bom" ] || { echo "the list file was changed"; return; }
    echo ok
}

# 4. Add a shortcut through the editor as a user does; the list holds exactly its line and
# the new combination launches.
scenario_add() {
    local dir probe_w expected got
    dir=$(new_folder add)
    probe_w=$(winpath "$dir/probe.exe")
    start_keyvane "$dir"
    add_pid=$started
    wait_for window_shown "About" || { echo "the About dialog did not open"; return; }
    click_client "About" 10 10
    keys alt+F4
    wait_for window_gone "About" || { echo "About did not close"; return; }
    click_client "Keyvane 1.1" 38 16  # "Add..."
    wait_for window_shown "Add shortcut" || { echo "the editor did not open"; return; }
    # Esc cancels, and the dialog opens again with what was typed.
    type_text "Probe run"
    keys Escape
    wait_for window_gone "Add shortcut" || { echo "Esc did not close the editor"; return; }
    [ ! -f "$dir/shortcut.list" ] || { echo "Cancel wrote the list"; return; }
    click_client "Keyvane 1.1" 38 16
    wait_for window_shown "Add shortcut" || { echo "the editor did not open again"; return; }
    tool text "Add shortcut" | grep -qx "Probe run" || { echo "the typed name was lost after Cancel"; return; }
    # Tab order: name, file name, parameters, startup, Shift, Alt, Ctrl, Win, key, OK.
    keys Tab
    type_text "$probe_w"
    keys Tab
    type_text '-x "a b"'
    keys Tab End Tab   # startup: the last item, "Minimized"
    keys Tab space     # Shift stays ticked; tick Alt
    keys Tab space     # untick Ctrl
    keys Tab Tab j     # Win stays unticked; key J
    screenshot "Add shortcut" editor
    keys Tab space     # OK
    wait_for window_gone "Add shortcut" || { echo "the editor did not close: $(tool text 'Error')"; return; }
    expected="$bom\"\",\"Shift-Alt-J$suffix\",\"Probe run$suffix\",$probe_w,\"-x \"\"a b\"\"\",\"Minimized$suffix\",1,1,0,0,J"
    got=$(tr -d '\r' <"$dir/shortcut.list")
    [ "$got" = "$expected" ] || { echo "shortcut.list holds '$got', expected '$expected'"; return; }
    [ "$(tail -c 2 "$dir/shortcut.list" | od -An -tx1 | tr -d ' ')" = "0d0a" ] || { echo "no CR LF at the end"; return; }
    sleep 1
    screenshot "Keyvane 1.1" main
    hold shift alt j
    wait_for file_has_lines "$dir/probe.log" 1 || { echo "the new shortcut did not launch"; return; }
    sleep 2
    got=$(tr -d '\r' <"$dir/probe.log")
    [ "$got" = "show=6|-x|a b" ] || { echo "probe.log holds '$got'"; return; }
    echo ok
}

# A flag cell that is no boolean: the row above still launches, the error box comes once, and
# the program keeps working after it.
scenario_error_flood() {
    local dir probe_w row1 row2
    dir=$(new_folder flood)
    probe_w=$(winpath "$dir/probe.exe")
    row1="\"\",\"Shift-Ctrl-K$suffix\",\"Probe$suffix\",$probe_w,one,\"Normal$suffix\",1,0,1,0,K"
    row2="\"\",\"Shift-Ctrl-L$suffix\",\"Broken$suffix\",$probe_w,two,\"Normal$suffix\",1,0,1,yes,L"
    printf '%s%s\r\n%s\r\n' "$bom" "$row1" "$row2" >"$dir/shortcut.list"
    start_keyvane "$dir" /stay
    local pid=$started
    wait_for window_shown "Keyvane 1.1" || { echo "the main window did not open"; return; }
    hold shift ctrl k
    wait_for window_shown "keyvane" || { echo "no error box"; return; }
    tool text "keyvane" | grep -qx "'yes' is not a valid boolean value." || { echo "error box says '$(tool text keyvane)'"; return; }
    sleep 2
    [ "$(tool count keyvane)" = 1 ] || { echo "$(tool count keyvane) error boxes"; return; }
    [ "$(grep -c . "$dir/probe.log")" = 1 ] || { echo "the row above did not launch once"; return; }
    keys Return
    wait_for window_gone "keyvane" || { echo "the error box did not close"; return; }
    hold shift ctrl k
    wait_for file_has_lines "$dir/probe.log" 2 || { echo "no launch after the error box"; return; }
    sleep 2
    [ "$(tool count keyvane)" = 0 ] || { echo "the same error was shown again"; return; }
    [ "$(tr -d '\r' <"$dir/probe.log" | sort -u)" = "show=1|one" ] || { echo "probe.log: $(cat "$dir/probe.log")"; return; }
    exit_through_tray "$pid" || { echo "Exit did not end the program"; return; }
    echo ok
}

run_value() {
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Keyvane 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *Keyvane *REG_SZ *//p'
}
run_value_is() { [ "$(run_value)" = "$1" ]; }

# 5. Options: the check box and OK write the Run value; unticked and OK remove it.
scenario_options() {
    local dir expected
    dir=$work/add
    running "${add_pid:-}" || { echo "the program of the add scenario is not running"; return; }
    expected="\"$(winpath "$dir/keyvane.exe")\" /auto"
    click_client "Keyvane 1.1" 258 16  # "Options..."
    wait_for window_shown "Options" || { echo "the options dialog did not open"; return; }
    keys space  # the check box has the focus first
    screenshot "Options" options
    keys Return
    wait_for window_gone "Options" || { echo "OK did not close the dialog"; return; }
    wait_for run_value_is "$expected" || { echo "Run value is '$(run_value)', expected '$expected'"; return; }
    click_client "Keyvane 1.1" 258 16
    wait_for window_shown "Options" || { echo "the options dialog did not open again"; return; }
    keys space Tab Tab Tab space  # untick, then OK by the tab order
    wait_for window_gone "Options" || { echo "OK did not close the dialog"; return; }
    wait_for run_value_is "" || { echo "Run value still '$(run_value)'"; return; }
    echo ok
}

# Closing hides the window to the tray; the tray icon comes back after the shell lost it and
# announced itself again (TaskbarCreated); a double-click on it shows the window.
scenario_tray() {
    running "${add_pid:-}" || { echo "the program of the add scenario is not running"; return; }
    tray_icon_shown || { echo "no tray icon"; return; }
    keys alt+F4
    wait_for window_gone "Keyvane 1.1" || { echo "closing did not hide the window"; return; }
    kill -0 "$add_pid" 2>/dev/null || { echo "closing ended the program"; return; }
    tool tray-forget KeyvaneMain >/dev/null
    local end=$((SECONDS + 5))
    while tray_icon_shown && [ $SECONDS -lt $end ]; do sleep 0.3; done
    tray_icon_shown && { echo "the shell did not forget the icon"; return; }
    tool taskbar-created >/dev/null
    wait_for tray_icon_shown || { echo "the icon did not come back after TaskbarCreated"; return; }
    tray_click 1 2
    wait_for window_shown "Keyvane 1.1" || { echo "a double-click on the icon did not show the window"; return; }
    exit_through_tray "$add_pid" || { echo "Exit did not end the program"; return; }
    [ "$code" = 0 ] || { echo "exit code $code"; return; }
    echo ok
}

# Ten starts at the same moment leave exactly one running instance.
scenario_race() {
    local dir i running=0 survivor="" codes=""
    dir=$(new_folder race)
    local race=()
    for i in $(seq 10); do
        wine "$dir/keyvane.exe" /race >>"$logs/keyvane.log" 2>&1 &
        race+=($!)
        pids+=($!)
    done
    # The nine others each show "Application is already running!"; wait for all nine.
    local end=$((SECONDS + TIMEOUT * 2))
    until [ "$(tool count Keyvane)" = 9 ] && window_shown "Keyvane 1.1"; do
        [ $SECONDS -ge $end ] && { echo "saw $(tool count Keyvane) message boxes"; return; }
        sleep 0.5
    done
    tool close Keyvane >/dev/null
    sleep 3
    for i in "${race[@]}"; do
        if kill -0 "$i" 2>/dev/null; then
            running=$((running + 1))
            survivor=$i
        else
            wait "$i" 2>/dev/null
            codes+="$? "
        fi
    done
    [ "$running" = 1 ] || { echo "$running instances still run"; return; }
    [ "$codes" = "$(printf '255 %.0s' $(seq 9))" ] || { echo "exit codes of the others: $codes"; return; }
    [ "$(tool count 'Keyvane 1.1')" = 1 ] || { echo "not exactly one main window"; return; }
    exit_through_tray "$survivor" || { echo "Exit did not end the survivor"; return; }
    echo ok
}

# Scenarios run in this shell (not a subshell), so that it can wait for the programs they start.
run() {
    local name=$1 out
    "scenario_$name" >"$logs/$name.out" 2>>"$logs/$name.err"
    out=$(tail -1 "$logs/$name.out")
    result "$name" "${out:-no result}"
    if [ "$out" != ok ]; then
        import -window root "$logs/fail-$name.png" 2>/dev/null
        reset_programs
    fi
}

start_display
make_prefix
# KEYVANE_E2E_ONLY="add options" runs a few; later ones may need the earlier ones.
for name in ${KEYVANE_E2E_ONLY:-launch second_instance empty_list add options tray error_flood race}; do
    run "$name"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
