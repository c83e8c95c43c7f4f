"""The stories that the end-to-end tests tell, each written once against the backend's
operations, and the table that lists them.

A scenario is a function of the backend `b`. It starts from a clean folder of its own
(b.folder()) and its own program (b.start()); the driver ends whatever it started. A new
story is a function here and a row in SCENARIOS; the stories of Wayland mode alone are in
wayland_scenarios.py.
"""
import contextlib
import os
import random
import re
import shutil
import signal
import subprocess
import time
from functools import partial

from harness import Failure, check, keysyms, read, wait
from listfile import BOM, EMPTY, line, listfile
from soak import soak


def _main_caption():
    """The main window's caption: the name and the version of project() in CMakeLists.txt."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        return "Keyvane " + re.search(r"project\(\s*Keyvane\s+VERSION\s+([0-9.]+)", f.read()).group(1)


MAIN = _main_caption()
ALREADY = "Application is already running!"


def settled_launches(b, folder):
    """The launches once no more come: a launch of keys held before may still be on its way."""
    while True:
        n = len(b.launches(folder))
        time.sleep(2)
        if len(b.launches(folder)) == n:
            return n


def launches_after_press(b, folder, keys, count=1):
    """Presses a shortcut once and gives the launches, after waiting long enough for a second
    launch to show up, which must not come (one comes every 700 ms while keys are held)."""
    before = settled_launches(b, folder)
    b.press_shortcut(keys)
    wait(lambda: len(b.launches(folder)) > before, 30, "the row's program to start")
    time.sleep(2)
    got = b.launches(folder)
    check(len(got) == before + count, "%d launches for one press, expected %d: %r" % (len(got) - before, count, got))
    return got[before:]


def check_launch(b, launch, args, mode):
    check(launch.args == args, "argv %r, expected %r" % (launch.args, args))
    if b.SHOW is not None:
        check(launch.show == b.SHOW[mode], "show command %s, expected %s (%s)" % (launch.show, b.SHOW[mode], mode))


def ok_then_main(b, p, box):
    """Answers a message box with OK and waits for the main window that comes after it."""
    b.press(box, "OK")
    b.wait_closed(box)
    return b.window(p, MAIN)


# --- start-up --------------------------------------------------------------------------

def about_and_launch(b):
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), 'alpha "two words" 3', "Maximized")))
    p = b.start(f)  # no arguments
    about = b.window(p, "About")
    if "About" not in b.PAINTED:
        texts = b.texts(about)
        check(MAIN in texts and "- Freeware -" in texts, "About shows %r" % texts)
    b.screenshot(about, "about")
    b.focus(about)
    b.keys("Escape")
    time.sleep(1)  # Esc would close it at once
    check(b.is_shown(about), "Esc closed the About dialog")
    (launch,) = launches_after_press(b, f, keysyms(("Shift", "Ctrl"), "K"))
    check_launch(b, launch, ["alpha", "two words", "3"], "Maximized")
    check(b.is_shown(about), "About closed before its close box was used")
    b.close(about)
    b.wait_closed(about)
    time.sleep(1.5)  # ample ticks for a second opening, which must not come
    check(b.count("About") == 0, "About opened twice")
    check(p.alive(), "the program ended")


def auto_hidden_launch(b):
    f = b.folder()
    pwn = b.path("pwned")
    params = ('one "two words" semi;colon "$(touch %s)" `touch %s` \'single\' "quote\\"inside" back\\\\slash'
              % (pwn, pwn))
    expected = ["one", "two words", "semi;colon", "$(touch %s)" % pwn, "`touch", "%s`" % pwn, "'single'",
                'quote"inside', "back\\\\slash"]
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), params)))
    cwd = b.path("start here")
    os.makedirs(cwd)
    p = b.start(f, "/auto", cwd=cwd)
    wait(lambda: b.hidden(p, MAIN), 30, "the main window to exist, hidden")
    with b.hold(keysyms(("Shift", "Ctrl"), "K")):
        wait(lambda: b.launches(f), 30, "the row's program to start")
    first = b.launches(f)[0]
    check(first.args == expected, "argv %r, expected %r" % (first.args, expected))
    check(not os.path.exists(pwn), "a parameter ran as shell syntax")
    check(first.cwd == b.native(cwd), "the program started in %r, expected %r" % (first.cwd, b.native(cwd)))
    b.check_launch_process(first)
    check(p.alive(), "the program ended")
    check(b.hidden(p, MAIN), "the main window showed up")


def launch_inherits_nothing(b):
    """A launched program gets nothing of Keyvane's own: not what Keyvane's parent handed it (a
    descriptor or handle it could pass on, a startup id for its own window), not what Keyvane set
    for itself (QT_QPA_PLATFORM), and, after a reload of the list, no signal that Keyvane ignores
    (its read lease on Linux ignores SIGIO)."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "before")))
    p = b.start_as_parent_would(f, "x")
    b.window(p, MAIN)
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "reloaded")))
    keys = keysyms(("Shift", "Ctrl"), "K")

    def launched_reloaded():
        with b.hold(keys):
            wait(lambda: b.launches(f), 30, "the row's program to start")
        return b.launches(f)[-1].args == ["reloaded"]

    wait(launched_reloaded, 60, "a launch of the reloaded row")
    got = b.launches(f)[-1]
    check(got.head.get("inherited") == "-", "the launched program inherited %s" % got.head.get("inherited"))
    check(p.alive(), "the program ended")


def second_instance(b):
    f = b.folder()
    first = b.start(f, "x")
    b.window(first, MAIN)
    second = b.start(f, "x")
    box = b.window(second, "Keyvane")
    check(ALREADY in b.texts(box), "the box says %r" % b.texts(box))
    b.press(box, "OK")
    code = second.exit_code()
    check(code == 255, "the second start ended with %s, expected 255 (-1)" % code)
    check(first.alive(), "the first instance ended")


def unwritable_folder(b):
    """A program folder that the user may read but not write (Linux: the test runs as root, so
    the program runs as nobody)."""
    f = b.folder()
    os.chmod(f.path, 0o555)
    if os.geteuid() == 0:
        home = b.path("nobody")
        os.makedirs(home)
        os.chmod(home, 0o700)
        subprocess.run(["chown", "nobody:nogroup", home], check=True)
        p = b.start(f, user="nobody", env={"HOME": home, "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": home})
    else:
        p = b.start(f)
    # The unprivileged process is not on this session's accessibility bus: its box is found
    # on the X server by its caption (its text is checked by the core's tests) and answered
    # by key.
    box = b.x_window("Keyvane - access denied")
    b.x_focus(box)
    b.keys("Return")
    code = p.exit_code()
    check(code == 255, "access denied ended with %s, expected 255 (-1)" % code)
    check(not os.path.exists(f.list), "a list file was written")


def empty_list(b):
    f = b.folder(BOM)
    p = b.start(f)
    box = b.window(p, "keyvane")
    check("File is empty." in b.texts(box), "the error box says %r" % b.texts(box))
    check(b.count(MAIN) == 0, "the main window was shown")
    b.press(box, "OK")
    code = p.exit_code()
    check(code == 0, "ended with %s, expected 0" % code)
    check(f.read_list() == BOM, "the list file was changed: %r" % f.read_list())


# --- the editor ----------------------------------------------------------------------------

def editor(b):
    f = b.folder()
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    b.press(main, "Add...")
    ed = b.window(p, "Add shortcut")
    b.focus_field(ed, "Name:")
    b.type("Probe run")
    b.keys("Escape")  # Cancel: nothing is saved, and the dialog keeps what was typed
    b.wait_closed(ed)
    check(f.read_list() is None, "Cancel wrote the list")
    b.press(main, "Add...")
    ed = b.window(p, "Add shortcut")
    check("Probe run" in b.texts(ed), "the typed name was lost after Cancel: %r" % b.texts(ed))
    # The designed tab order: name, file name, parameters, startup, Shift, Alt, Ctrl, Win,
    # key, OK. Shift and Ctrl come ticked.
    b.focus_field(ed, "Name:")
    b.keys("Tab")
    b.type(f.probe)
    b.keys("Tab")
    b.type('-x "a b"')
    b.keys("Tab", "End", "Tab")  # startup: the last item, "Minimized"; then Shift stays ticked
    b.keys("Tab", "space")  # tick Alt
    b.keys("Tab", "space")  # untick Ctrl
    b.keys("Tab", "Tab", "j")  # Win stays unticked; key J
    b.screenshot(ed, "editor")
    b.keys("Tab", "space")  # OK
    want = listfile(line("Probe run", f.probe, "J", ("Shift", "Alt"), '-x "a b"', "Minimized"))
    wait(lambda: f.read_list() == want, 20, "the added line in shortcut.list, not %r" % f.read_list())
    b.wait_closed(ed)
    wait(lambda: b.enabled(main, "Edit..."), 10, "Edit... enabled by the new row")
    b.screenshot(main, "main")
    (launch,) = launches_after_press(b, f, keysyms(("Shift", "Alt"), "J"))
    check_launch(b, launch, ["-x", "a b"], "Minimized")

    # The dialog keeps what it last held; scribble in it, so that Edit must fill it from the row.
    b.press(main, "Add...")
    ed = b.window(p, "Add shortcut")
    b.focus_field(ed, "Name:")
    b.keys("Home", "shift+End")
    b.type("Scratch")
    b.keys("Escape")
    b.wait_closed(ed)
    b.press(main, "Edit...")
    ed = b.window(p, "Add shortcut")
    texts = b.texts(ed)
    check("Probe run" in texts and "Scratch" not in texts, "the editor was not filled from the row: %r" % texts)
    b.focus_field(ed, "Name:")
    b.keys("Home", "shift+End")
    b.type("Probe two")
    b.keys(*["Tab"] * 6, "space", "Return")  # tick Ctrl; Return is OK
    want = listfile(line("Probe two", f.probe, "J", ("Shift", "Alt", "Ctrl"), '-x "a b"', "Minimized"))
    wait(lambda: f.read_list() == want, 20, "the edited line in shortcut.list, not %r" % f.read_list())
    b.wait_closed(ed)

    b.press(main, "Delete")
    box = b.window(p, "Delete")
    check("Are you sure you want to delete this shortcut?" in b.texts(box), "the question is %r" % b.texts(box))
    b.press(box, "Yes")
    wait(lambda: f.read_list() == EMPTY, 20, "the empty list after the delete, not %r" % f.read_list())
    wait(lambda: not b.enabled(main, "Edit..."), 10, "Edit... disabled after the delete")
    check(not b.enabled(main, "Delete"), "Delete enabled without a shortcut")


# --- options -------------------------------------------------------------------------------

def autostart(b):
    f = b.folder(name="folder $x with spaces")
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    check(b.autostart() is None, "an autostart entry before the test")
    b.press(main, "Options...")
    opt = b.window(p, "Options")
    check(not b.checked(opt, b.AUTOSTART_BOX), "the autostart box should start unticked")
    b.focus(opt)
    b.keys("space")  # the check box has the focus first
    wait(lambda: b.checked(opt, b.AUTOSTART_BOX), 10, "the box to be ticked")
    b.screenshot(opt, "options")
    b.keys("Return")  # OK is the default button
    b.wait_closed(opt)
    want = b.autostart_command(f)
    wait(lambda: b.autostart() == want, 20, "the autostart entry %r, not %r" % (want, b.autostart()))

    b.press(main, "Options...")
    opt = b.window(p, "Options")
    check(b.checked(opt, b.AUTOSTART_BOX), "the box does not show the entry")
    b.focus(opt)
    b.keys("space", "Tab", "Tab", "Tab", "space")  # untick; Export, Import, then OK
    b.wait_closed(opt)
    wait(lambda: b.autostart() is None, 20, "the autostart entry to go, not %r" % b.autostart())


def autostart_after_upgrade(b):
    """The program's file replaced while it runs, as an upgrade renames the new file over it:
    the entry names the program's path (never "... (deleted)"). The file removed: OK leaves
    the entry as it was and says why."""
    f = b.folder()
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    shutil.copy2(f.exe, f.exe + ".new")
    os.rename(f.exe + ".new", f.exe)
    b.press(main, "Options...")
    opt = b.window(p, "Options")
    b.focus(opt)
    b.keys("space", "Return")  # tick the box (it has the focus first), then OK
    b.wait_closed(opt)
    want = b.autostart_command(f)
    wait(lambda: b.autostart() == want, 20, "the autostart entry %r, not %r" % (want, b.autostart()))

    os.remove(f.exe)
    b.press(main, "Options...")
    opt = b.window(p, "Options")
    b.focus(opt)
    b.keys("Return")  # OK, the box still ticked
    box = b.window(p, "keyvane")
    told = " ".join(b.texts(box))
    check("Failed to set data for 'Keyvane'. The program file" in told and "is not there any more" in told,
          "the box says %r" % told)
    b.press(box, "OK")
    b.wait_closed(box)
    check(b.autostart() == want, "the entry changed: %r" % b.autostart())
    b.press(opt, "Cancel")
    b.wait_closed(opt)
    check(p.alive(), "the program ended")


def export_import(b):
    f = b.folder()
    original = listfile(line("Notes, work", f.probe, "F5", ("Ctrl",), '"quoted path" x'))
    f.write_list(original)
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    b.press(main, "Options...")
    opt = b.window(p, "Options")
    exported = b.path("exported")
    b.press(opt, "Export shortcuts...")
    b.file_dialog(p, "Export shortcuts as...", exported)
    wait(lambda: read(exported + ".list") == original, 20, "the export (with .list added)")

    other = b.path("other.list")
    other_bytes = listfile(line("One", f.probe, "1", ("Shift",)), line("Two", f.probe, "Z", ("Win",), "", "Minimized"))
    with open(other, "wb") as o:
        o.write(other_bytes)
    b.press(opt, "Import shortcuts...")
    b.file_dialog(p, "Import shortcuts...", other)
    wait(lambda: f.read_list() == other_bytes, 20, "shortcut.list to hold the imported list")
    b.press(opt, "Import shortcuts...")
    b.file_dialog(p, "Import shortcuts...", exported + ".list")
    wait(lambda: f.read_list() == original, 20, "shortcut.list back to the exported list")
    b.press(opt, "Cancel")
    b.wait_closed(opt)
    check(f.read_list() == original, "Cancel undid the import")


# --- tray ----------------------------------------------------------------------------------

def tray(b):
    f = b.folder()
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    b.tray_icon(p)
    if hasattr(b, "control_shown"):  # the toolbar's Exit, offered where there is no tray
        check(not b.control_shown(main, "Exit"), "Exit on the toolbar of a program started beside a tray")
    for round_ in (1, 2):
        b.close(main)
        wait(lambda: not b.is_shown(main), 20, "the window to hide on close")
        if round_ == 1:
            wait(lambda: b.balloon_shown(p), 20, "the balloon at the first close")
            wait(lambda: not b.balloon_shown(p), 60, "the balloon to time out")
        else:
            time.sleep(5)  # time enough for a balloon, which must not come again
            check(not b.balloon_shown(p), "a balloon at the second close")
        check(p.alive(), "closing the window ended the program")
        b.tray_double_click(p)
        wait(lambda: b.is_shown(main), 20, "a double-click on the tray icon to show the window")
    b.close(main)
    wait(lambda: not b.is_shown(main), 20, "the window to hide on close")
    b.tray_restart(p)
    b.tray_icon(p)  # back in the new tray
    b.tray_double_click(p)
    wait(lambda: b.is_shown(main), 20, "a double-click on the icon in the new tray to show the window")
    b.tray_menu_exit(p)
    code = p.exit_code()
    check(code == 0, "Exit ended with %s, expected 0" % code)


# --- the desktops people run (Linux) --------------------------------------------------------

def dbus_tray(b):
    """The tray of KDE Plasma, of GNOME with the AppIndicator extension and of most current
    panels, over D-Bus: its activation (a left click there) shows the window, and the menu's
    one entry, Exit, ends the program."""
    f = b.folder()
    with b.notifier_host() as host:
        p = b.start(f, "/auto")
        item = host.item()
        wait(lambda: b.hidden(p, MAIN), 30, "/auto to hide the main window")
        host.activate(item)
        main = b.window(p, MAIN)
        b.close(main)
        wait(lambda: not b.is_shown(main), 20, "the window to hide on close")
        host.activate(item)
        wait(lambda: b.is_shown(main), 20, "the icon's activation to show the window again")
        _, entries = host.menu(item)
        check([label for _, label in entries] == ["Exit"], "the tray menu holds %r" % entries)
        host.click(item, "Exit")
        code = p.exit_code()
        check(code == 0, "Exit ended with %s, expected 0" % code)


def dbus_tray_late(b):
    """A D-Bus tray that comes after the program, as a panel that starts late at login: the
    icon goes into it, and so does the window that /auto minimised for want of a tray."""
    f = b.folder()
    with b.window_manager(), b.without_tray():
        p = b.start(f, "/auto")
        wait(lambda: b.x_state(MAIN) == "Iconic", 30, "/auto to minimise the window while there is no tray")
        with b.notifier_host() as host:
            item = host.item()
            wait(lambda: b.x_state(MAIN) is None and b.hidden(p, MAIN), 30, "the window to go into the tray")
            host.activate(item)
            main = b.window(p, MAIN)
            wait(lambda: b.x_state(MAIN) == "Normal", 30, "the window back on the screen, not minimised")
            check(not b.control_shown(main, "Exit"), "Exit stays on the toolbar beside a tray")
            host.click(item, "Exit")
            code = p.exit_code()
            check(code == 0, "Exit ended with %s, expected 0" % code)


def no_tray(b):
    """No tray, as on stock GNOME: /auto and a close minimise the window to the taskbar and
    Exit stands on the toolbar; a tray that comes takes over, and one that goes gives the
    window back to the taskbar."""
    f = b.folder()
    with b.window_manager(), b.without_tray():
        p = b.start(f, "/auto")
        wait(lambda: b.x_state(MAIN) == "Iconic", 30, "/auto to minimise the window")
        b.restore(MAIN)
        wait(lambda: b.x_state(MAIN) == "Normal", 30, "the taskbar to bring the window back")
        main = b.window(p, MAIN)
        check(b.control_shown(main, "Exit"), "no Exit on the toolbar without a tray")
        b.close(main)
        wait(lambda: b.x_state(MAIN) == "Iconic", 30, "a close to minimise the window")
        check(p.alive(), "closing the window ended the program")
        check(not b.balloon_shown(p), "a balloon about a tray that is not there")

        b.start_tray_host()
        wait(lambda: b.x_state(MAIN) is None and b.hidden(p, MAIN), 30,
             "the window, minimised for want of a tray, to go to the tray that came")
        b.tray_double_click(p)
        wait(lambda: b.is_shown(main), 30, "a double-click on the new icon to show the window")
        check(not b.control_shown(main, "Exit"), "Exit stays on the toolbar beside a tray")
        b.close(main)
        wait(lambda: b.hidden(p, MAIN), 30, "the window to hide on close")
        wait(lambda: b.balloon_shown(p), 30, "the balloon at the first close into a tray")

        b.stop_tray_host()
        wait(lambda: b.x_state(MAIN) == "Iconic", 30, "the hidden window back on the taskbar when the tray goes")
        b.restore(MAIN)
        wait(lambda: b.x_state(MAIN) == "Normal" and b.is_shown(main), 30, "the taskbar to bring the window back")
        wait(lambda: b.control_shown(main, "Exit"), 20, "Exit back on the toolbar")
        b.press(main, "Exit")
        code = p.exit_code()
        check(code == 0, "Exit ended with %s, expected 0" % code)


def stuck_tray_watcher(b):
    """A D-Bus tray watcher that has hung, as a hostile neighbour on the session bus may make
    one: it holds the watcher's name, answers no call and says once a second that a host came.
    Every press launches its row all the while. Qt would wait for that watcher when it makes
    the first icon, so the XEmbed tray beside it gets the icon only once the watcher is gone;
    until then Exit stands on the toolbar, as without a tray."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "stuck")))
    keys = keysyms(("Shift", "Ctrl"), "K")
    with b.notifier_host(stuck=True):
        p = b.start(f, "x")
        main = b.window(p, MAIN)
        launched = 0
        for _ in range(6):
            before = settled_launches(b, f)
            b.press_shortcut(keys)
            with contextlib.suppress(Failure):
                wait(lambda: len(b.launches(f)) > before, 20, "the row's program to start")
                launched += 1
        check(launched == 6, "%d of 6 key presses launched their row beside a hung tray watcher" % launched)
        check(settled_launches(b, f) == 6, "6 presses launched %d times" % len(b.launches(f)))
        check(b.control_shown(main, "Exit"), "no Exit on the toolbar while the tray watcher hangs")
    b.tray_icon(p)
    wait(lambda: not b.control_shown(main, "Exit"), 20, "Exit to leave the toolbar once the icon is in the tray")
    check(p.alive(), "the program ended")


def documents_and_programs(b):
    """A document whose execute bit is set (every file of an NTFS or exFAT mount) goes to the
    desktop's opener; an ELF program and a #! script start directly."""
    f = b.folder()
    opener = b.path("opener")
    os.makedirs(opener)
    opened, ran = b.path("opened.log"), b.path("ran.log")
    with open(os.path.join(opener, "xdg-open"), "w") as o:
        o.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "$OPENED"\n')
    os.chmod(os.path.join(opener, "xdg-open"), 0o755)
    notes, script = b.path("notes.txt"), b.path("tool.sh")
    with open(notes, "w") as o:
        o.write("Plain text, copied with its mode.\n")
    os.chmod(notes, 0o777)
    with open(script, "w") as o:
        o.write('#!/bin/sh\necho "$@" >> "$RAN"\n')
    os.chmod(script, 0o755)
    f.write_list(listfile(line("Notes", notes, "1", ("Ctrl",)), line("Tool", script, "2", ("Ctrl",), "script"),
                          line("Probe", f.probe, "3", ("Ctrl",), "elf")))
    p = b.start(f, "x", env={"PATH": opener + ":" + os.environ["PATH"], "OPENED": opened, "RAN": ran})
    b.window(p, MAIN)
    b.press_shortcut(keysyms(("Ctrl",), "1"))
    wait(lambda: read(opened) == (notes + "\n").encode(), 30, "the opener to get the document")
    b.press_shortcut(keysyms(("Ctrl",), "2"))
    wait(lambda: read(ran) == b"script\n", 30, "the script to run")
    (launch,) = launches_after_press(b, f, keysyms(("Ctrl",), "3"))
    check(launch.args == ["elf"], "argv %r" % launch.args)
    check(read(opened) == (notes + "\n").encode(), "the opener got more: %r" % read(opened))


def window_modes(b):
    """Maximized and Minimized rows under a window manager that follows EWMH: the started
    program's first window gets the row's mode, found by its process id, by the process the X
    server knows its client by (a program that says neither), or by its startup id when the
    program runs in another process than the one started."""
    f = b.folder()
    report = {name: b.path(name + ".log") for name in ("max", "min", "normal", "bare")}
    forked = b.path("forked.sh")
    with open(forked, "w") as o:
        o.write('#!/bin/sh\n"$WINDOW_PROBE" "$@" &\n')
    os.chmod(forked, 0o755)
    f.write_list(listfile(
        line("Max", b.window_probe, "M", ("Ctrl",), "Maximized-probe " + report["max"], "Maximized"),
        line("Min", forked, "N", ("Ctrl",), "Minimized-probe " + report["min"], "Minimized"),
        line("Normal", b.window_probe, "O", ("Ctrl",), "Normal-probe " + report["normal"], "Normal"),
        line("Bare", b.window_probe, "P", ("Ctrl",), "Bare-probe " + report["bare"] + " bare", "Maximized")))

    def states(name):
        lines = (read(report[name]) or b"").decode().splitlines()
        return [ln.split()[1:] for ln in lines if ln.startswith("state ")]

    def last(name):
        got = states(name)
        return got[-1] if got else []

    def maximized(s):
        return s[:1] == ["Normal"] and {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= set(s)

    with b.window_manager():
        p = b.start(f, "x", env={"WINDOW_PROBE": b.window_probe})
        b.window(p, MAIN)
        try:
            b.press_shortcut(keysyms(("Ctrl",), "M"))
            wait(lambda: maximized(last("max")), 60, "the Maximized row's window maximised, not %r" % states("max"))
            b.press_shortcut(keysyms(("Ctrl",), "N"))
            wait(lambda: last("min")[:1] == ["Iconic"], 60, "the Minimized row's window iconic, not %r" % states("min"))
            b.press_shortcut(keysyms(("Ctrl",), "P"))
            wait(lambda: maximized(last("bare")), 60, "the window without _NET_WM_PID maximised, not %r"
                 % states("bare"))
            b.press_shortcut(keysyms(("Ctrl",), "O"))
            wait(lambda: last("normal")[:1] == ["Normal"], 60, "the Normal row's window mapped")
            time.sleep(3)  # time for a mode that must not come
            check(last("normal") == ["Normal"], "the Normal row's window went %r" % states("normal"))
            check(maximized(last("max")) and last("min")[:1] == ["Iconic"], "a mode did not last: %r, %r"
                  % (states("max"), states("min")))
        finally:
            for path in report.values():
                for ln in (read(path) or b"").decode().splitlines():
                    if ln.startswith("pid "):
                        with contextlib.suppress(OSError):
                            os.kill(int(ln.split()[1]), signal.SIGKILL)


# --- the watch cycle -----------------------------------------------------------------------

def error_flood(b, bad, bad_key):
    """A flag cell that is no boolean, in the row after a good one with the same modifiers. A
    bad Shift flag fails on every tick from the first; a bad Win flag only while Shift and Ctrl
    are held (the flags are read until one differs, and before the key)."""
    f = b.folder()
    flags = ["1", "0", "1", "0"]
    flags[("Shift", "Alt", "Ctrl", "Win").index(bad)] = "yes"
    f.write_list(listfile(line("Good", f.probe, "K", ("Shift", "Ctrl"), "good"),
                          line("Bad", f.probe, bad_key, ("Shift", "Ctrl"), "bad", flags=flags)))
    keys = keysyms(("Shift", "Ctrl"), "K")
    message = "'yes' is not a valid boolean value."
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    if bad == "Shift":
        b.window(p, "keyvane")
        launches_after_press(b, f, keys)  # under the box
    else:
        time.sleep(1)  # a hundred ticks, which must not fail
        check(b.count("keyvane") == 0, "an error box before the keys were pressed")
        launches_after_press(b, f, keys)  # the row above launches once; the box comes
    box = b.window(p, "keyvane")
    check(message in b.texts(box), "the error box says %r" % b.texts(box))
    check(b.count("keyvane") == 1, "%d error boxes" % b.count("keyvane"))
    # Held, the keys keep launching the row above under the box, and no other window comes.
    shown = b.shown_windows()
    before = len(b.launches(f))
    with b.hold(keys):
        wait(lambda: len(b.launches(f)) >= before + 2, 30, "the row above to keep launching under the box")
        check(b.shown_windows() == shown, "another window appeared")
    check(b.count("keyvane") == 1, "%d error boxes" % b.count("keyvane"))
    b.press(box, "OK")
    b.wait_closed(box)
    launches_after_press(b, f, keys)
    check(b.count("keyvane") == 0, "a second error box for the same failure")
    check(b.shown_windows() == shown - 1, "another window appeared")
    for launch in b.launches(f):
        check_launch(b, launch, ["good"], "Normal")
    b.press(main, "About")
    about = b.window(p, "About")  # the program still answers
    b.close(about)
    b.wait_closed(about)
    b.tray_menu_exit(p)
    code = p.exit_code()
    check(code == 0, "Exit ended with %s, expected 0" % code)


def ten_starts(b):
    f = b.folder()
    programs = [b.start(f, "x") for _ in range(10)]

    def nine_ended():
        # One box answered a round: boxes keep coming while others close, and a press is not
        # waited for (the next box may open where this one was).
        for p in programs:
            box = b.find_window(p, "Keyvane") if p.alive() else None
            if box is not None and ALREADY in b.texts(box):
                b.press(box, "OK")
                break
        return sum(1 for p in programs if not p.alive()) >= 9

    wait(nine_ended, 180, "nine of ten starts to end", interval=0.3)
    ended = [p for p in programs if not p.alive()]
    codes = [p.exit_code() for p in ended]
    check(len(ended) == 9, "%d of 10 starts ended" % len(ended))
    check(all(c == 255 for c in codes), "exit codes %r, expected 255 (-1)" % codes)
    (survivor,) = [p for p in programs if p.alive()]
    b.window(survivor, MAIN)
    check(b.count(MAIN) == 1, "%d main windows" % b.count(MAIN))
    b.tray_menu_exit(survivor)
    code = survivor.exit_code()
    check(code == 0, "Exit ended with %s, expected 0" % code)


def right_ctrl_and_locks(b):
    f = b.folder()
    f.write_list(listfile(line("Ctrl A", f.probe, "A", ("Ctrl",), "ctrl-a")))
    p = b.start(f, "x")
    b.window(p, MAIN)
    with b.hold(["Control_R", "a"]):
        time.sleep(1.5)  # 150 ticks in which right Ctrl must not count as Ctrl
    check(not b.launches(f), "right Ctrl satisfied a Ctrl row")
    b.key_target()
    b.keyboard.tap("Num_Lock", "Caps_Lock")
    try:
        with b.hold(["Control_L", "a"]):
            wait(lambda: b.launches(f), 30, "left Ctrl+A with NumLock and CapsLock on")
    finally:
        b.keyboard.tap("Num_Lock", "Caps_Lock")
    check(b.launches(f)[0].args == ["ctrl-a"], "argv %r" % b.launches(f)[0].args)


def mapping_change(b):
    """After a layout change the letter is looked for on its new key."""
    f = b.folder()
    f.write_list(listfile(line("Ctrl Q", f.probe, "Q", ("Ctrl",), "mapped")))
    p = b.start(f, "x")
    b.window(p, MAIN)
    q, w = b.keyboard.code("q"), b.keyboard.code("w")
    b.keyboard.remap(q, "w", "W")
    b.keyboard.remap(w, "q", "Q")
    try:
        with b.hold(["Control_L", "q"]):  # now on the old w key
            wait(lambda: b.launches(f), 30, "Ctrl+Q on the key that carries Q now")
    finally:
        b.keyboard.remap(q, "q", "Q")
        b.keyboard.remap(w, "w", "W")
    check(b.launches(f)[0].args == ["mapped"], "argv %r" % b.launches(f)[0].args)


def x_server_gone(b):
    """The X server going away ends the program without a crash."""
    f = b.folder()
    with b.other_display() as display:
        p = b.start(f, "x", env={"DISPLAY": display})
        try:
            wait(lambda: b.x_windows_on(display, MAIN) or not p.alive(), 60, "the window on the second server")
        except Failure as e:
            raise Failure("%s; windows there: %r" % (e, b.x_names_on(display))) from None
        check(p.alive(), "the program ended with %s before its window came" % p.popen.returncode)
    code = p.exit_code()
    check(code >= 0, "the program died of signal %d" % -code)


# --- asleep while no key is down ---------------------------------------------------------

def wakeups(pid):
    """Context switches of every thread of a process so far (a Windows program under Wine is
    a process of this system too)."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as st:
                total += sum(int(ln.split()[1]) for ln in st if "ctxt_switches:" in ln)
        except OSError:
            pass
    return total


def woken_in(p, seconds=3):
    before = wakeups(p.pid)
    time.sleep(seconds)
    return (wakeups(p.pid) - before) / seconds


def asleep(b, p):
    """Waits for the program to fall quiet: no 10 ms tick, which wakes it a hundred times a
    second. What the tests themselves ask of it (an accessibility query) may wake it a little."""
    wait(lambda: woken_in(p) < 10, 60, "the program to sleep while no key is down", interval=0)


def asleep_then_press(b):
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "woken")))
    p = b.start(f, "x")
    b.window(p, MAIN)
    asleep(b, p)
    with b.hold(["q"]):  # no row's key, but a key: the tick runs while it is down
        rate = woken_in(p)
    check(rate > 30, "%.0f wakeups a second while a key was held: no tick ran" % rate)
    asleep(b, p)
    (launch,) = launches_after_press(b, f, keysyms(("Ctrl",), "K"))
    check(launch.args == ["woken"], "argv %r" % launch.args)
    asleep(b, p)  # again once every key is up


def asleep_table_change(b):
    """An import while no key is down: its broken row is reported at once, the Options dialog
    still open, and the buttons follow the new table."""
    f = b.folder()
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    check(not b.enabled(main, "Edit..."), "Edit... enabled without a row")
    asleep(b, p)
    incoming = b.path("incoming.list")
    with open(incoming, "wb") as o:
        o.write(listfile(line("Good", f.probe, "K", ("Shift", "Ctrl"), "good"),
                         line("Bad", f.probe, "L", ("Shift", "Ctrl"), "bad", flags=["yes", "0", "1", "0"])))
    b.press(main, "Options...")
    opt = b.window(p, "Options")
    b.press(opt, "Import shortcuts...")
    b.file_dialog(p, "Import shortcuts...", incoming)
    box = b.window(p, "keyvane")
    check("'yes' is not a valid boolean value." in b.texts(box), "the error box says %r" % b.texts(box))
    check(b.is_shown(opt), "the Options dialog closed")
    b.press(box, "OK")
    b.wait_closed(box)
    b.press(opt, "Cancel")
    b.wait_closed(opt)
    wait(lambda: b.enabled(main, "Edit..."), 20, "Edit... enabled by the imported row")
    check(b.count("keyvane") == 0, "a second error box for the same row")


# --- where the keys come from (Linux) -------------------------------------------------------

def layouts(b):
    """A letter is the key that carries it in the group in use: us,de and fr,us, before and
    after a switch of the group. Keys are pressed by keycode, as the keyboard sends them."""
    f = b.folder()
    f.write_list(listfile(*[line("Ctrl " + k, f.probe, k, ("Ctrl",), k) for k in "YZAQ"]))
    p = b.start(f, "x")
    b.window(p, MAIN)
    left_of_u, left_of_x, right_of_tab, left_of_s = 29, 52, 24, 38
    cases = [("us,de", 0, left_of_u, "Y"), ("us,de", 0, left_of_x, "Z"),
             ("us,de", 1, left_of_u, "Z"), ("us,de", 1, left_of_x, "Y"),
             ("fr,us", 0, right_of_tab, "A"), ("fr,us", 0, left_of_s, "Q"),
             ("fr,us", 1, right_of_tab, "Q"), ("fr,us", 1, left_of_s, "A")]
    layout = None
    try:
        for layouts_, group, keycode, want in cases:
            if layouts_ != layout:
                subprocess.run(["setxkbmap", "-layout", layouts_], check=True, timeout=60)
                layout = layouts_
            b.keyboard.lock_group(group)
            got = launches_after_press(b, f, ["Control_L", keycode])
            check([g.args for g in got] == [[want]], "%s, group %d, keycode %d launched %r, expected %s"
                  % (layouts_, group, keycode, [g.args for g in got], want))
    finally:
        b.keyboard.lock_group(0)
        subprocess.run(["setxkbmap", "-layout", "us"], timeout=60)


def other_qt_platform(b):
    """Qt told to draw elsewhere (as a Wayland session does): the keys still come from DISPLAY."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "offscreen")))
    b.start(f, "x", env={"QT_QPA_PLATFORM": "offscreen"})
    # No window to wait for, it is drawn nowhere: the keys are held from before it is ready.
    with b.hold(keysyms(("Ctrl",), "K")):
        wait(lambda: b.launches(f), 60, "the row's program to start")
    check(b.launches(f)[0].args == ["offscreen"], "argv %r" % b.launches(f)[0].args)


def no_x_display(b):
    """Qt on a display of its own choosing (-display) while DISPLAY names none: one box says
    that shortcuts cannot work, and the program runs on."""
    f = b.folder()
    p = b.start(f, "-display", os.environ["DISPLAY"], env={"DISPLAY": "", "QT_QPA_PLATFORM": "xcb"})
    box = b.window(p, "Keyvane")
    texts = " ".join(b.texts(box))
    check("DISPLAY is not set" in texts and "Shortcuts will not work" in texts, "the box says %r" % texts)
    ok_then_main(b, p, box)
    check(b.count("Keyvane") == 0, "a second box")
    check(p.alive(), "the program ended")


# --- the list file -------------------------------------------------------------------------

def kill_during_save(b):
    """Half the kills come the moment the save's temporary file appears, the others at a
    random moment of the import (load, icons, save)."""
    f = b.folder()
    n = b.BIG_LIST
    old = listfile(*[line("Old %d" % i, f.probe, "N", ("Shift", "Ctrl"), "p%d" % i) for i in range(n)])
    new = listfile(*[line("New %d" % i, f.probe, "F%d" % (i % 12 + 1), ("Alt",)) for i in range(n)])
    incoming = b.path("incoming.list")
    with open(incoming, "wb") as o:
        o.write(new)

    def temp_files():
        return [e for e in os.listdir(f.path) if e.startswith("shortcut.list.tmp")]

    seen, in_save = [], 0
    for attempt in range(4):
        for t in temp_files():
            os.remove(os.path.join(f.path, t))
        f.write_list(old)
        p = b.start(f, "x")
        main = b.window(p, MAIN, timeout=120)
        b.press(main, "Options...")
        opt = b.window(p, "Options")
        b.press(opt, "Import shortcuts...")
        b.file_dialog(p, "Import shortcuts...", incoming, wait_closed=False)
        if attempt % 2 == 0:
            wait(temp_files, 120, "the save to begin", interval=0.001)
            time.sleep(random.uniform(0.0, 0.005))
        else:
            time.sleep(random.uniform(0.0, 0.5))
        in_save += bool(temp_files())
        p.kill()
        b.programs.remove(p)
        content = f.read_list()
        check(content in (old, new), "after SIGKILL the list is neither old nor new (%s bytes)"
              % (len(content) if content is not None else "no file"))
        seen.append("old" if content == old else "new")
    return "%d rows, killed 4 times (%d during a save); list found %s" % (n, in_save, ", ".join(seen))


def held_until_launched(b, f, keys, args, what, change=lambda: None):
    """Makes the change, then holds a row's keys until it starts; gives the seconds from the
    end of the change to that start. A change of the list is seen this way: its new shortcut
    works."""
    before = settled_launches(b, f)
    change()
    t0 = time.monotonic()
    with b.hold(keys):
        wait(lambda: len(b.launches(f)) > before, 30, what)
    took = time.monotonic() - t0
    launch = b.launches(f)[before]
    check(launch.args == args, "argv %r, expected %r" % (launch.args, args))
    return took


def outside_edits(b):
    """Another program rewrites the list, renames a new one over it, writes one slowly,
    removes it and breaks it, while the program runs."""
    f = b.folder()
    one = line("One", f.probe, "1", ("Ctrl",), "one")
    f.write_list(listfile(one))
    p = b.start(f, "x")
    b.window(p, MAIN)
    seen = []

    seen.append(held_until_launched(b, f, keysyms(("Ctrl",), "2"), ["two"], "the rewritten list's new row",
                                    lambda: f.write_list(listfile(one, line("Two", f.probe, "2", ("Ctrl",), "two")))))

    def rename_over():  # as editors save
        with open(f.list + "~", "wb") as o:
            o.write(listfile(line("Three", f.probe, "3", ("Ctrl",), "three")))
        os.replace(f.list + "~", f.list)

    seen.append(held_until_launched(b, f, keysyms(("Ctrl",), "3"), ["three"], "the renamed list's row", rename_over))

    # A list of only the mark would be reported: the mark goes first, and the rest follows in
    # pieces, each pause longer than the program's wait for writes to settle.
    whole = listfile(line("Four", f.probe, "4", ("Ctrl",), "four"), one)
    cut = len(BOM) + 40
    seen.append(held_until_launched(b, f, keysyms(("Ctrl",), "4"), ["four"], "the slowly written list's row",
                                    lambda: b.write_slowly(f.list, [BOM, whole[len(BOM):cut], whole[cut:]], 1.0)))
    check(b.count("keyvane") == 0, "a list was loaded before its writer was done")

    os.remove(f.list)
    time.sleep(2)  # ample time for a reload, which must not empty the table
    held_until_launched(b, f, keysyms(("Ctrl",), "4"), ["four"], "a row of the removed list")
    check(b.count("keyvane") == 0, "the removed list was reported")

    f.write_list(BOM)
    box = b.window(p, "keyvane")
    told = " ".join(b.texts(box))
    check("was changed outside Keyvane and cannot be loaded: File is empty." in told, "the box says %r" % told)
    f.write_list(BOM)  # the same broken list again
    time.sleep(2)
    check(b.count("keyvane") == 1, "the broken list was reported %d times" % b.count("keyvane"))
    b.press(box, "OK")
    b.wait_closed(box)
    held_until_launched(b, f, keysyms(("Ctrl",), "1"), ["one"], "a row kept from before the broken list")
    check(f.read_list() == BOM, "the broken list was written over")
    return ("a row added outside launched %.2f to %.2f s after the write, the 350 ms pause before a launch "
            "included" % (min(seen), max(seen)))


def outside_edit_in_editor(b):
    """The list changes while the editor is open: OK edits the row where it is now; a row
    changed outside is not written over."""
    f = b.folder()
    one = line("One", f.probe, "1", ("Ctrl",), "one")
    two = line("Two", f.probe, "2", ("Ctrl",), "two")
    f.write_list(listfile(one))
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    wait(lambda: b.enabled(main, "Edit..."), 10, "Edit... enabled by the selected row")
    b.press(main, "Edit...")
    ed = b.window(p, "Add shortcut")
    f.write_list(listfile(two, one))  # a row added above the one being edited
    b.focus(ed)
    held_until_launched(b, f, keysyms(("Ctrl",), "2"), ["two"], "the new row to work while the editor is open")
    b.focus_field(ed, "Name:")
    b.keys("Home", "shift+End")
    b.type("One edited")
    b.keys("Return")
    edited = line("One edited", f.probe, "1", ("Ctrl",), "one")
    wait(lambda: f.read_list() == listfile(two, edited), 20, "the edit in its row, not %r" % f.read_list())
    b.wait_closed(ed)

    b.press(main, "Edit...")
    ed = b.window(p, "Add shortcut")
    changed = listfile(two, line("One edited", f.probe, "1", ("Ctrl", "Alt"), "one"))
    f.write_list(changed)
    b.focus(ed)
    b.keys("Return")  # at once: the save finds the change itself
    box = b.window(p, "Error")
    told = " ".join(b.texts(box))
    check("This shortcut was changed or removed outside Keyvane!" in told, "the box says %r" % told)
    b.press(box, "OK")
    b.wait_closed(ed)
    check(f.read_list() == changed, "the row changed outside was written over")


# --- the grid ------------------------------------------------------------------------------

def grid_double_click(b):
    """A double-click on the header row edits the selected row, as one on a row edits that row."""
    f = b.folder()
    f.write_list(listfile(line("First", f.probe, "K", ("Shift", "Ctrl")), line("Second", f.probe, "L", ("Ctrl",))))
    p = b.start(f, "shown")
    main = b.window(p, MAIN)
    b.focus(main)
    scale = b.client_rect(main)[2] / 516  # the designed client width at 96 DPI
    x, y, _, _ = b.grid_rect(main)

    def middle(row):  # of the Filename cell of a data row (1, 2), or of the header row (0)
        return x + round(270 * scale), y + round((11 if row == 0 else 22 + 20 * (row - 1) + 10) * scale)

    b.pointer(*middle(2), click=True)  # selects "Second"
    for row, name in ((0, "Second"), (1, "First")):
        b.double_click(*middle(row))
        ed = b.window(p, "Add shortcut")
        texts = b.texts(ed)
        other = "First" if name == "Second" else "Second"
        check(name in texts and other not in texts,
              "a double-click on %s opened the editor with %r" % ("the header" if row == 0 else "row %d" % row, texts))
        b.focus(ed)
        b.keys("Escape")
        b.wait_closed(ed)
    check(p.alive(), "the program ended")


def shared_list_warning(b):
    """A list that every user may write: one warning box at start names it and says what that
    means; the program carries on, warns no more for it, and its rows launch."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "shared")))
    os.chmod(f.list, 0o666)
    p = b.start(f, "x")
    box = b.window(p, "Keyvane")
    told = " ".join(b.texts(box))
    check("can be changed by" in told and "chooses which programs Keyvane starts for you" in told,
          "the box says %r" % told)
    ok_then_main(b, p, box)
    (launch,) = launches_after_press(b, f, keysyms(("Ctrl",), "K"))
    check(launch.args == ["shared"], "argv %r" % launch.args)
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "again")))  # read again: told once
    held_until_launched(b, f, keysyms(("Ctrl",), "K"), ["again"], "the rewritten row")
    check(b.count("Keyvane") == 0, "the warning came again")


def import_over_broken_list(b):
    """The list breaks while the program runs; an import through Options replaces it, keeps
    the broken file beside it under a name that says so, and one box tells where."""
    f = b.folder()
    f.write_list(listfile(line("Old", f.probe, "K", ("Ctrl",), "old")))
    p = b.start(f, "x")
    main = b.window(p, MAIN)
    f.write_list(BOM)
    box = b.window(p, "keyvane")
    b.press(box, "OK")
    b.wait_closed(box)
    incoming = b.path("incoming.list")
    new = listfile(line("New", f.probe, "N", ("Ctrl",), "new"))
    with open(incoming, "wb") as o:
        o.write(new)
    b.press(main, "Options...")
    opt = b.window(p, "Options")
    b.press(opt, "Import shortcuts...")
    b.file_dialog(p, "Import shortcuts...", incoming)
    told = b.window(p, "Keyvane")
    text = " ".join(b.texts(told))
    kept = [n for n in os.listdir(f.path) if re.fullmatch(r"shortcut\.list\.broken-\d{8}-\d{6}", n)]
    check(len(kept) == 1, "the folder holds %r" % os.listdir(f.path))
    check("could not be loaded" in text and kept[0] in text, "the box says %r" % text)
    check(read(os.path.join(f.path, kept[0])) == BOM, "the broken list was not kept as it was")
    check(f.read_list() == new, "shortcut.list holds %r" % f.read_list())
    b.press(told, "OK")
    b.wait_closed(told)
    b.press(opt, "Cancel")
    b.wait_closed(opt)
    held_until_launched(b, f, keysyms(("Ctrl",), "N"), ["new"], "the imported row")


# --- the grid's look ------------------------------------------------------------------------


def grid_look(b, dpi):
    """The main window at a DPI, with a row under the mouse and an active cell, pictured. The
    views' own tests check the hovered row and the bold cell; this shows them on screen."""
    f = b.folder()
    notes = os.path.join(f.path, "notes.txt")
    with open(notes, "w") as out:
        out.write("notes\n")
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl")),
                          line("Notes", b.native(notes), "N", ("Ctrl", "Alt")),
                          line("Folder", b.native(f.path), "F", ("Ctrl", "Win"), "", "Maximized"),
                          line("Missing", b.native(os.path.join(f.path, "gone.exe")), "F5", ("Shift",))))
    with b.dpi(dpi):
        p = b.start(f, "shown")  # an argument other than /auto: the window, without About
        main = b.window(p, MAIN)
        b.focus(main)
        scale = b.client_rect(main)[2] / 516  # the designed client width at 96 DPI
        x, y, _, _ = b.grid_rect(main)

        def cell(row, column_x):  # the middle of a cell, from the designed header and row heights
            return x + round(column_x * scale), y + round((22 + 20 * row + 10) * scale)

        b.pointer(*cell(1, 75), click=True)  # row 2, column "Shortcut": the active cell
        b.pointer(*cell(2, 250))  # row 3 under the mouse
        time.sleep(0.5)  # the hover is drawn on the next paint
        b.screenshot(main, "grid-%d" % dpi, keep_pointer=True)
        b.pointer(0, 0)
        check(p.alive(), "the program ended")


class Scenario:
    def __init__(self, name, title, run, systems=("linux", "windows"), flavours=()):
        """`flavours`: for a story of Wayland mode, the portal flavours it runs against."""
        self.name, self.title, self.run, self.systems, self.flavours = name, title, run, systems, flavours


LINUX = ("linux",)
SCENARIOS = [
    Scenario("about_and_launch", "no arguments: About once, Esc leaves it, a press launches its row once",
             about_and_launch),
    Scenario("launch_inherits_nothing", "a launched program inherits nothing of Keyvane's own",
             launch_inherits_nothing),
    Scenario("auto_hidden_launch", "/auto: hidden; a held row launches with its parameters as plain text",
             auto_hidden_launch),
    Scenario("second_instance", "a second start shows its message and ends with -1; the first runs on",
             second_instance),
    Scenario("unwritable_folder", "an unwritable program folder: its message, -1, no list written",
             unwritable_folder, LINUX),
    Scenario("empty_list", "a list of only the UTF-8 mark: 'File is empty.', exit 0, file unchanged", empty_list),
    Scenario("editor", "editor: Esc keeps the text; add, edit, delete; the list file follows; the row launches",
             editor),
    Scenario("autostart", "options: the autostart entry on and off", autostart),
    Scenario("autostart_after_upgrade", "options: the entry after the program file is replaced, then removed",
             autostart_after_upgrade, LINUX),
    Scenario("export_import", "options: export and import round-trip; Cancel keeps the import", export_import),
    Scenario("tray", "tray: close hides with one balloon, double-click shows, the icon survives a new tray, Exit 0",
             tray),
    Scenario("error_at_start", "error flood from the first tick: one box, the row above launches, the program answers",
             partial(error_flood, bad="Shift", bad_key="K")),
    Scenario("error_on_press", "error only while keys are held: one box, the row above launches once per press",
             partial(error_flood, bad="Win", bad_key="L")),
    Scenario("ten_starts", "ten starts at once leave one instance; the others end with -1", ten_starts),
    Scenario("right_ctrl_and_locks", "right Ctrl is not Ctrl; NumLock and CapsLock change nothing",
             right_ctrl_and_locks),
    Scenario("mapping_change", "a keyboard mapping change moves a letter to its new key", mapping_change, LINUX),
    Scenario("x_server_gone", "the X server going away ends the program without a crash", x_server_gone, LINUX),
    Scenario("asleep_then_press", "asleep while no key is down; a press wakes it and launches its row once",
             asleep_then_press),
    Scenario("asleep_table_change", "asleep, an import: its broken row reported at once under Options, buttons follow",
             asleep_table_change),
    Scenario("layouts", "us,de and fr,us: each key fires only its own row, before and after a group switch",
             layouts, LINUX),
    Scenario("other_qt_platform", "Qt on another platform: the keys still come from DISPLAY", other_qt_platform,
             LINUX),
    Scenario("no_x_display", "no X display for the keys: one box says so, the windows work on", no_x_display, LINUX),
    Scenario("grid_double_click", "a double-click on the header row edits the selected row; on a row, that row",
             grid_double_click),
    Scenario("grid_look_96", "the grid at 96 DPI: a hovered row and an active cell, pictured",
             partial(grid_look, dpi=96)),
    Scenario("grid_look_144", "the grid at 144 DPI: the same, scaled, icons of that size",
             partial(grid_look, dpi=144)),
    Scenario("kill_during_save", "SIGKILL during a save leaves a whole list file", kill_during_save),
    Scenario("dbus_tray", "a D-Bus tray: its activation shows the window, its menu's Exit ends with 0", dbus_tray,
             LINUX),
    Scenario("dbus_tray_late", "a D-Bus tray that starts after the program takes the icon and the window",
             dbus_tray_late, LINUX),
    Scenario("no_tray", "no tray: minimised to the taskbar, Exit on the toolbar; a tray that comes takes over",
             no_tray, LINUX),
    Scenario("stuck_tray_watcher", "a D-Bus tray watcher that never answers and signals each second: 6 of 6 "
             "presses launch; the XEmbed tray takes the icon once it is gone", stuck_tray_watcher, LINUX),
    Scenario("documents_and_programs", "a document with the execute bit goes to the opener; programs start",
             documents_and_programs, LINUX),
    Scenario("window_modes", "Maximized and Minimized rows under openbox give the started window its mode",
             window_modes, LINUX),
    Scenario("outside_edits", "the list rewritten, renamed over, written slowly, removed, broken: followed, told once",
             outside_edits),
    Scenario("outside_edit_in_editor", "the list changed while the editor is open: OK edits the moved row, "
             "refuses a changed one", outside_edit_in_editor),
    Scenario("shared_list_warning", "a list every user may write: one warning at start, the program carries on",
             shared_list_warning),
    Scenario("import_over_broken_list", "an import replaces a list that does not load and keeps it beside, told once",
             import_over_broken_list),
    Scenario("soak", "a day of use: launches and saves, resources before and after", partial(soak, caption=MAIN)),
]
