#!/usr/bin/python3
"""End-to-end scenarios of the Linux build, run by run.sh inside its own Xvfb and D-Bus.

Each scenario starts the real binary from a folder of its own (the list file lives beside
the executable), drives the windows through AT-SPI as a user would, injects keys with
xdotool or XTest, and checks what lands on disk.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import time
import traceback

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

BOM = b"\xef\xbb\xbf"
SUFFIX = '<P align="center"></P>'
SLOW = 10000  # ms: a query may wait out a launch (the program pauses 700 ms per launch)


# --- the list format ---------------------------------------------------------------

def field(text):
    t = text.replace('"', '""')
    if '"' in t and "," not in t:
        t = '"' + t + '"'
    if t == "":
        t = '""'
    if "," in t:
        t = '"' + t.replace("\r\n", "\x0b") + '"'
    return t


def row(mods, key, name, file, params="", startup="Normal", flags=None):
    names = [m for m in ("Shift", "Alt", "Ctrl", "Win") if m in mods]
    shortcut = "-".join(names + [key]) + SUFFIX
    if flags is None:
        flags = ["1" if m in mods else "0" for m in ("Shift", "Alt", "Ctrl", "Win")]
    cells = ["", shortcut, name + SUFFIX, file, params, startup + SUFFIX] + list(flags) + [key]
    return ",".join(field(c) for c in cells)


def listfile(*rows):
    return BOM + b"".join((r + "\r\n").encode("utf-8") for r in rows)


EMPTY_LIST = listfile(",".join(['""'] * 11))


# --- helpers -----------------------------------------------------------------------

class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait(pred, timeout, what, interval=0.1):
    end = time.monotonic() + timeout
    while True:
        try:
            value = pred()
        except GLib.Error:
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def xdo(*args):
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout.split()
    except subprocess.TimeoutExpired:
        return []


def windows(title, visible=True):
    args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", "^" + title + "$"]
    return xdo(*args)


class Probe:
    """The launch log that argv_probe appends to."""

    def __init__(self, path):
        self.path = path

    def launches(self):
        data = read(self.path)
        if not data:
            return []
        out = []
        for ln in data.decode().split("\n"):
            if ln.startswith("launch "):
                head = dict(kv.split("=", 1) for kv in ln[len("launch "):].split(" ") if "=" in kv)
                out.append({"head": head, "args": []})
            elif ln.startswith("arg[") and out:
                out[-1]["args"].append(ln[4:-1])
        return out


# --- AT-SPI ------------------------------------------------------------------------

def children(node):
    try:
        n = node.get_child_count()
    except GLib.Error:
        return []
    out = []
    for i in range(n):
        try:
            c = node.get_child_at_index(i)
        except GLib.Error:
            c = None
        if c is not None:
            out.append(c)
    return out


def find_all(node, role=None, name=None, depth=0):
    found = []
    try:
        r, n = node.get_role_name(), node.get_name()
    except GLib.Error:
        return found
    if (role is None or r == role) and (name is None or n == name):
        found.append(node)
    if depth < 12 and r != "table":  # a grid's cells hold no control, and may be many
        for c in children(node):
            found.extend(find_all(c, role, name, depth + 1))
    return found


def find(node, role=None, name=None):
    hits = find_all(node, role, name)
    return hits[0] if hits else None


def app_of(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            pass
    return None


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def top(app, role, name):
    """A window of the program that is on screen; message boxes are alerts to AT-SPI, and
    hidden windows stay on the bus."""
    roles = ("dialog", "alert") if role == "dialog" else (role,)
    for w in children(app):
        try:
            if w.get_role_name() in roles and w.get_name() == name and showing(w):
                return w
        except GLib.Error:
            pass
    return None


def press(node):
    """Presses a button. A button that opens a modal dialog answers only when the dialog
    closes, so the call gets a short time-out and is never retried."""
    Atspi.set_timeout(400, -1)
    try:
        node.do_action(0)
    except GLib.Error:
        pass
    finally:
        Atspi.set_timeout(SLOW, -1)


def set_text(node, text):
    Atspi.EditableText.set_text_contents(node, text)


def checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def labels(node):
    return [n.get_name() for n in find_all(node, "label")]


# --- the runner --------------------------------------------------------------------

class E2E:
    def __init__(self, build, work, shots):
        self.build, self.work, self.shots = build, work, shots
        self.exe = os.path.join(build, "src/platform/linux/keyvane")
        self.xtkey = os.path.join(build, "tests/linux/xtkey")
        self.shot_tool = os.path.join(build, "tests/linux/shot")
        self.probe_exe = os.path.join(build, "tests/linux/argv_probe")
        self.procs = []
        os.makedirs(shots, exist_ok=True)
        Atspi.set_timeout(SLOW, -1)

    # processes

    def folder(self, name, content=None):
        d = os.path.join(self.work, name)
        os.makedirs(d, exist_ok=True)
        shutil.copy2(self.exe, os.path.join(d, "keyvane"))
        if content is not None:
            with open(os.path.join(d, "shortcut.list"), "wb") as f:
                f.write(content)
        return d

    def probe(self, name):
        """A launch target and its log."""
        exe = os.path.join(self.work, name + "-probe")
        shutil.copy2(self.probe_exe, exe)
        return exe, Probe(os.path.join(self.work, name + "-probe.log"))

    def start(self, folder, args, probe=None, cwd=None, user=None, env=None):
        e = dict(os.environ)
        if probe is not None:
            e["PROBE_OUT"] = probe.path
        e.update(env or {})
        cmd = [os.path.join(folder, "keyvane"), *args]
        if user is not None:
            cmd = ["setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups", "--", *cmd]
        p = subprocess.Popen(cmd, cwd=cwd or self.work, env=e, start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(self.work, "pgids"), "a") as f:
            f.write("%d\n" % p.pid)
        self.procs.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        p.wait(timeout=20)

    def stop_all(self):
        for p in self.procs:
            self.stop(p)
        self.procs = []
        for k in ("shift", "ctrl", "alt", "k", "a", "j"):
            xdo("keyup", k)
        subprocess.run([self.xtkey, "up", "Control_R", "Control_L", "a"], capture_output=True)

    def app(self, p, timeout=30):
        return wait(lambda: app_of(p.pid), timeout, "the program on the accessibility bus")

    def main_window(self, app):
        return wait(lambda: top(app, "frame", "Keyvane 1.1"), 30, "the main window")

    def dialog(self, app, name, timeout=20):
        return wait(lambda: top(app, "dialog", name), timeout, "the dialog " + repr(name))

    def button(self, node, name):
        b = find(node, "push button", name)
        check(b is not None, "no button " + repr(name))
        return b

    def field_named(self, node, name):
        f = find(node, "text", name)
        check(f is not None, "no field " + repr(name))
        return f

    def screenshot(self, title, name):
        ids = wait(lambda: windows(title), 10, "window " + title + " on screen")
        path = os.path.join(self.shots, name + ".png")
        time.sleep(0.3)  # let the window finish painting before it is grabbed
        subprocess.run([self.shot_tool, ids[-1], path], capture_output=True)
        return path

    def hold(self, keys):
        xdo("keydown", *keys)

    def release(self, keys):
        xdo("keyup", *reversed(keys))

    # scenarios -----------------------------------------------------------------

    def auto_start_hidden_launch(self):
        exe, probe = self.probe("s1")
        pwn = os.path.join(self.work, "pwned")
        params = ('one "two words" semi;colon "$(touch %s)" `touch %s` \'single\' "quote\\"inside" back\\\\slash'
                  % (pwn, pwn))
        expected = ["one", "two words", "semi;colon", "$(touch %s)" % pwn, "`touch", "%s`" % pwn, "'single'",
                    'quote"inside', "back\\\\slash"]
        d = self.folder("s1", listfile(row(["Shift", "Ctrl"], "K", "Probe", exe, params)))
        cwd = os.path.join(self.work, "s1-cwd")
        os.makedirs(cwd)
        p = self.start(d, ["/auto"], probe=probe, cwd=cwd)
        wait(lambda: windows("Keyvane 1.1", visible=False), 30, "the main window to exist")
        time.sleep(0.5)
        wait(lambda: not windows("Keyvane 1.1"), 20, "the main window to hide")
        tray = xdo("search", "--class", "trayer")
        if tray:
            xdo("windowfocus", tray[0])
        keys = ["shift", "ctrl", "k"]
        self.hold(keys)
        try:
            wait(probe.launches, 15, "the row's program to start")
        finally:
            self.release(keys)
        first = probe.launches()[0]
        check(first["args"] == expected, "argv %r, expected %r" % (first["args"], expected))
        check(not os.path.exists(pwn), "a parameter ran as shell syntax")
        check(first["head"]["sid"] == first["head"]["pid"], "the program does not run in a session of its own")
        check(first["head"]["cwd"] == cwd, "cwd %s, expected %s" % (first["head"]["cwd"], cwd))
        check(p.poll() is None, "the program ended")
        wait(lambda: not os.path.exists("/proc/%s" % first["head"]["pid"])
             or open("/proc/%s/stat" % first["head"]["pid"]).read().split(") ")[1][0] != "Z",
             10, "the launched program to be reaped")

    def second_instance_and_access(self):
        d = self.folder("s2", None)
        first = self.start(d, ["x"])
        self.main_window(self.app(first))
        second = self.start(d, ["x"])
        box = self.dialog(self.app(second), "Keyvane")
        check("Application is already running!" in labels(box), "box says %r" % labels(box))
        press(self.button(box, "OK"))
        check(second.wait(timeout=20) == 255, "second start exit code %s" % second.returncode)
        check(first.poll() is None, "the first instance ended")
        self.stop(first)

        # A program folder that the user may read but not write.
        locked = os.path.join(self.work, "s2-locked")
        os.makedirs(locked)
        shutil.copy2(self.exe, os.path.join(locked, "keyvane"))
        os.chmod(locked, 0o555)
        if os.geteuid() == 0:
            home = os.path.join(self.work, "nobody")
            os.makedirs(home)
            os.chmod(home, 0o700)
            shutil.chown(home, "nobody", "nogroup")
            env = {"HOME": home, "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": home}
            p = self.start(locked, [], user="nobody", env=env)
        else:
            p = self.start(locked, [])
        # The unprivileged process is not on this session's accessibility bus: the box is
        # found by its caption (its text is checked by the core's tests) and answered by key.
        ids = wait(lambda: windows("Keyvane - access denied"), 30, "the access message")
        xdo("windowfocus", ids[-1])
        wait(lambda: xdo("getwindowfocus") == [ids[-1]], 10, "the access message to have the focus")
        xdo("key", "Return")
        check(p.wait(timeout=20) == 255, "access denied exit code %s" % p.returncode)
        check(not os.path.exists(os.path.join(locked, "shortcut.list")), "a list file was written")

    def editor_add_edit_delete(self):
        exe, _ = self.probe("s3")
        d = self.folder("s3", None)
        lst = os.path.join(d, "shortcut.list")
        p = self.start(d, ["x"])
        app = self.app(p)
        main = self.main_window(app)
        press(self.button(main, "Add..."))
        ed = self.dialog(app, "Add shortcut")
        set_text(self.field_named(ed, "Name:"), "Editor")
        set_text(self.field_named(ed, "Filename:"), exe)
        # A combo box is named after its current item; the key list is the one without a label.
        key = find(find(ed, "panel", "Keyboard shortcut"), "combo box")
        check(key is not None, "no key list")
        # No window manager gives the dialog the input focus, so the test does; then the
        # designed tab order leads from the name field to the key list.
        xdo("windowfocus", "--sync", wait(lambda: windows("Add shortcut"), 10, "the editor window")[-1])
        name = self.field_named(ed, "Name:")
        wait(lambda: name.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the name field to have the focus")
        xdo("key", "--delay", "50", *(["Tab"] * 8))
        wait(lambda: key.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the key list after 8 tabs")
        xdo("key", "n")  # a closed list selects the item that starts with the letter typed
        wait(lambda: key.get_name() == "N", 5, "the key list to show N")
        self.screenshot("Add shortcut", "editor")
        press(self.button(ed, "OK"))
        want = listfile(row(["Shift", "Ctrl"], "N", "Editor", exe))
        wait(lambda: read(lst) == want, 20, "the added line in shortcut.list")
        wait(lambda: not top(app, "dialog", "Add shortcut"), 10, "the editor to close")
        self.screenshot("Keyvane 1.1", "main")

        edit = self.button(main, "Edit...")
        wait(lambda: edit.get_state_set().contains(Atspi.StateType.ENABLED), 10, "Edit... enabled")
        press(edit)
        ed = self.dialog(app, "Add shortcut")
        name = self.field_named(ed, "Name:")
        check(Atspi.Text.get_text(name, 0, -1) == "Editor", "the editor was not filled from the row")
        set_text(name, "Editor two")
        press(find(ed, "check box", "Alt"))
        press(self.button(ed, "OK"))
        want = listfile(row(["Shift", "Alt", "Ctrl"], "N", "Editor two", exe))
        wait(lambda: read(lst) == want, 20, "the edited line in shortcut.list")

        wait(lambda: not top(app, "dialog", "Add shortcut"), 10, "the editor to close")
        press(self.button(main, "Delete"))
        box = self.dialog(app, "Delete")
        check("Are you sure you want to delete this shortcut?" in labels(box), "confirmation %r" % labels(box))
        press(self.button(box, "Yes"))
        wait(lambda: read(lst) == EMPTY_LIST, 20, "the empty list after the delete")
        wait(lambda: not self.button(main, "Edit...").get_state_set().contains(Atspi.StateType.ENABLED), 10,
             "Edit... disabled after the delete")

    def options_autostart_export_import(self):
        exe, _ = self.probe("s4")
        original = listfile(row(["Ctrl"], "F5", "Notes, work", exe, '"quoted path" x'))
        d = self.folder("s4 dir $x", original)
        lst = os.path.join(d, "shortcut.list")
        entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "Keyvane.desktop")
        p = self.start(d, ["x"])
        app = self.app(p)
        main = self.main_window(app)

        press(self.button(main, "Options..."))
        opt = self.dialog(app, "Options")
        box = find(opt, "check box", "Start with Windows (minimized in tray)")
        check(box is not None and not checked(box), "the autostart box should start unticked")
        press(box)
        self.screenshot("Options", "options")
        press(self.button(opt, "OK"))
        text = wait(lambda: read(entry), 10, "the autostart entry").decode()
        exe_path = os.path.join(d, "keyvane").replace("$", "\\\\$")
        check('\nExec="%s" /auto\n' % exe_path in text, "autostart entry:\n" + text)
        check(text.startswith("[Desktop Entry]\n") and "\nType=Application\n" in text, "not a desktop entry")
        wait(lambda: not top(app, "dialog", "Options"), 10, "Options to close")

        press(self.button(main, "Options..."))
        opt = self.dialog(app, "Options")
        box = find(opt, "check box", "Start with Windows (minimized in tray)")
        check(checked(box), "the box does not show the entry")
        press(box)
        press(self.button(opt, "OK"))
        wait(lambda: not os.path.exists(entry), 10, "the autostart entry to go")
        wait(lambda: not top(app, "dialog", "Options"), 10, "Options to close")

        press(self.button(main, "Options..."))
        opt = self.dialog(app, "Options")
        exported = os.path.join(self.work, "exported")
        self.file_dialog(app, self.button(opt, "Export shortcuts..."), "Export shortcuts as...", exported, "Save")
        wait(lambda: read(exported + ".list") == original, 20, "the export (with .list added)")

        other = os.path.join(self.work, "other.list")
        other_bytes = listfile(row(["Shift"], "1", "One", exe), row(["Win"], "Z", "Two", exe, "", "Minimized"))
        with open(other, "wb") as f:
            f.write(other_bytes)
        self.file_dialog(app, self.button(opt, "Import shortcuts..."), "Import shortcuts...", other, "Open")
        wait(lambda: read(lst) == other_bytes, 20, "shortcut.list to hold the imported list")
        self.file_dialog(app, self.button(opt, "Import shortcuts..."), "Import shortcuts...", exported + ".list",
                         "Open")
        wait(lambda: read(lst) == original, 20, "shortcut.list back to the exported list")
        press(self.button(opt, "Cancel"))
        wait(lambda: not top(app, "dialog", "Options"), 10, "Options to close")
        check(read(lst) == original, "Cancel undid the import")

    def file_dialog(self, app, opener, title, path, accept):
        press(opener)
        dlg = self.dialog(app, title)
        name = wait(lambda: find(dlg, "text", "File name:"), 10, "the file name field")
        set_text(name, path)
        press(self.button(dlg, accept))
        wait(lambda: not top(app, "dialog", title), 10, "the file dialog to close")

    def about_once_and_launch(self):
        exe, probe = self.probe("s5")
        d = self.folder("s5", listfile(row(["Shift", "Ctrl"], "K", "Probe", exe, "about")))
        p = self.start(d, [], probe=probe)
        app = self.app(p)
        about = self.dialog(app, "About")
        check("Keyvane 1.1" in labels(about) and "- Freeware -" in labels(about), "About shows %r" % labels(about))
        self.screenshot("About", "about")
        xdo("key", "Escape")  # Esc does not close About
        keys = ["shift", "ctrl", "k"]
        self.hold(keys)
        try:
            wait(probe.launches, 15, "a launch while About is open")
        finally:
            self.release(keys)
        check(top(app, "dialog", "About") is not None, "About closed before its close box was used")
        check(probe.launches()[0]["args"] == ["about"], "argv %r" % probe.launches()[0]["args"])
        for wid in windows("About"):
            subprocess.run([self.xtkey, "close", wid])
        wait(lambda: not top(app, "dialog", "About"), 10, "About to close with its close box")
        time.sleep(1.0)  # ample ticks for a second opening, which must not come
        check(not windows("About"), "About opened twice")
        check(p.poll() is None, "the program ended")

    def right_ctrl_and_locks(self):
        exe, probe = self.probe("s6")
        d = self.folder("s6", listfile(row(["Ctrl"], "A", "Ctrl A", exe, "ctrl-a")))
        p = self.start(d, ["x"], probe=probe)
        self.main_window(self.app(p))
        subprocess.run([self.xtkey, "down", "Control_R", "a"], check=True)
        time.sleep(1.5)  # 150 ticks in which right Ctrl must not count as Ctrl
        subprocess.run([self.xtkey, "up", "a", "Control_R"], check=True)
        check(not probe.launches(), "right Ctrl satisfied a Ctrl row")
        xdo("key", "Num_Lock", "Caps_Lock")
        try:
            subprocess.run([self.xtkey, "down", "Control_L", "a"], check=True)
            try:
                wait(probe.launches, 15, "left Ctrl+A with NumLock and CapsLock on")
            finally:
                subprocess.run([self.xtkey, "up", "a", "Control_L"], check=True)
        finally:
            xdo("key", "Num_Lock", "Caps_Lock")
        check(probe.launches()[0]["args"] == ["ctrl-a"], "argv %r" % probe.launches()[0]["args"])

    def tray_close_show_exit(self):
        d = self.folder("s10", None)
        p = self.start(d, ["x"])
        app = self.app(p)
        main = self.main_window(app)
        notice = "Keyvane is working in the background!"

        def balloon():
            return any(notice in labels(w) for w in children(app) if showing(w))

        def tray_icon():
            # The icon's window sits inside the tray host: the small visible window of ours.
            for wid in xdo("search", "--onlyvisible", "--classname", "keyvane"):
                geo = subprocess.run(["xdotool", "getwindowgeometry", wid], capture_output=True, text=True).stdout
                size = geo.split("Geometry:")[-1].strip().split("x")
                if len(size) == 2 and int(size[0]) <= 64 and int(size[1]) <= 64:
                    return wid
            return None

        icon = wait(tray_icon, 20, "the tray icon in the tray host")
        for round_ in (1, 2):
            subprocess.run([self.xtkey, "close", windows("Keyvane 1.1")[-1]])
            wait(lambda: not windows("Keyvane 1.1"), 10, "the window to hide on close")
            if round_ == 1:
                wait(balloon, 10, "the balloon at the first close")
                wait(lambda: not balloon(), 20, "the balloon to time out")
            else:
                time.sleep(1.0)  # time enough for a balloon, which must not come again
                check(not balloon(), "a balloon at the second close")
            check(p.poll() is None, "closing the window ended the program")
            xdo("mousemove", "--window", icon, "8", "8", "click", "--repeat", "2", "--delay", "60", "1")
            wait(lambda: windows("Keyvane 1.1"), 10, "a double-click on the tray icon to show the window")
        before = len(xdo("search", "--onlyvisible", "--classname", "keyvane"))
        xdo("mousemove", "--window", icon, "8", "8", "click", "3")
        # The menu is a popup that AT-SPI does not list; it is seen on the X server and
        # answered by key: "Exit" is its only item.
        wait(lambda: len(xdo("search", "--onlyvisible", "--classname", "keyvane")) > before, 10, "the tray menu")
        xdo("key", "Down", "Return")
        check(p.wait(timeout=20) == 0, "Exit ended with %s" % p.returncode)

    def x_server_gone(self):
        """The X server going away ends the program without a crash."""
        d = self.folder("s11", None)
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp"], pass_fds=(w,),
                                start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(self.work, "pgids"), "a") as f:
            f.write("%d\n" % xvfb.pid)
        os.close(w)
        try:
            number = os.read(r, 32).decode().strip()
            os.close(r)
            check(number.isdigit(), "the second X server did not start")
            p = self.start(d, ["x"], env={"DISPLAY": ":" + number})
            env = dict(os.environ, DISPLAY=":" + number)
            wait(lambda: subprocess.run(["xdotool", "search", "--name", "^Keyvane 1.1$"], env=env,
                                        capture_output=True).returncode == 0, 30, "the window on the second server")
        finally:
            os.killpg(xvfb.pid, signal.SIGKILL)
            xvfb.wait()
        code = p.wait(timeout=20)
        check(code >= 0, "the program died of signal %d" % -code)

    def keyboard_mapping_change(self):
        """After a layout change the letter is looked for on its new key."""
        exe, probe = self.probe("s12")
        d = self.folder("s12", listfile(row(["Ctrl"], "Q", "Ctrl Q", exe, "mapped")))
        p = self.start(d, ["x"], probe=probe)
        self.main_window(self.app(p))
        q = subprocess.run([self.xtkey, "code", "q"], capture_output=True, text=True).stdout.strip()
        w = subprocess.run([self.xtkey, "code", "w"], capture_output=True, text=True).stdout.strip()
        check(q.isdigit() and w.isdigit(), "no keycodes for q and w")
        subprocess.run([self.xtkey, "map", q, "w", "W"], check=True)
        subprocess.run([self.xtkey, "map", w, "q", "Q"], check=True)
        try:
            subprocess.run([self.xtkey, "down", "Control_L", "q"], check=True)  # now on the old w key
            try:
                wait(probe.launches, 15, "Ctrl+Q on the key that carries Q now")  # seen within seconds
            finally:
                subprocess.run([self.xtkey, "up", "q", "Control_L"], check=True)
        finally:
            subprocess.run([self.xtkey, "map", q, "q", "Q"])
            subprocess.run([self.xtkey, "map", w, "w", "W"])

    def ten_starts_one_instance(self):
        d = self.folder("s7", None)
        procs = [self.start(d, ["x"]) for _ in range(10)]
        deadline = time.monotonic() + 90
        while sum(1 for p in procs if p.poll() is not None) < 9 and time.monotonic() < deadline:
            for p in procs:
                if p.poll() is not None:
                    continue
                app = app_of(p.pid)
                box = app and top(app, "dialog", "Keyvane")
                if box and "Application is already running!" in labels(box):
                    press(self.button(box, "OK"))
            time.sleep(0.2)
        ended = [p for p in procs if p.poll() is not None]
        check(len(ended) == 9, "%d of 10 starts ended" % len(ended))
        check(all(p.returncode == 255 for p in ended), "exit codes %r" % [p.returncode for p in ended])
        alive = [p for p in procs if p.poll() is None]
        self.main_window(self.app(alive[0]))

    def error_flood(self):
        exe, probe = self.probe("s8")
        d = self.folder("s8", listfile(row(["Shift", "Ctrl"], "K", "Good", exe, "good"),
                                       row(["Shift", "Ctrl"], "K", "Bad", exe, "bad", flags=["yes", "0", "1", "0"])))
        p = self.start(d, ["x"], probe=probe)
        app = self.app(p)
        main = self.main_window(app)
        message = "'yes' is not a valid boolean value."

        def boxes():
            return [w for w in children(app) if w.get_role_name() == "alert" and showing(w)
                    and message in labels(w)]

        # The Shift flag is read on every tick, so every tick fails from the first one on.
        check(len(wait(boxes, 20, "the error box")) == 1, "more than one error box")
        # While the keys are held the program spends nearly all its time in the launch pauses
        # and answers the accessibility bus slowly: new windows are counted on the X server.
        shown = len(xdo("search", "--onlyvisible", "--name", "."))
        keys = ["shift", "ctrl", "k"]
        self.hold(keys)
        try:
            wait(lambda: len(probe.launches()) >= 3, 20, "the row above to keep launching under the box")
            check(len(xdo("search", "--onlyvisible", "--name", ".")) == shown, "another window appeared")
        finally:
            self.release(keys)
        check(len(wait(boxes, 20, "the error box")) == 1, "more than one error box")
        press(self.button(boxes()[0], "OK"))
        wait(lambda: not boxes(), 10, "the error box to close")
        before = len(probe.launches())
        self.hold(keys)
        try:
            wait(lambda: len(probe.launches()) > before, 20, "the row above to launch again")
            check(len(xdo("search", "--onlyvisible", "--name", ".")) == shown - 1, "a second error box")
        finally:
            self.release(keys)
        check(not boxes(), "a second error box for the same failure")
        check(all(l["args"] == ["good"] for l in probe.launches()), "the failing row launched")
        press(self.button(main, "About"))
        self.dialog(app, "About")  # the program still answers

    def kill_during_save(self):
        exe, _ = self.probe("s9")
        old = listfile(*[row(["Shift", "Ctrl"], "N", "Old %d" % i, exe, "p%d" % i) for i in range(20000)])
        new = listfile(*[row(["Alt"], "F%d" % (i % 12 + 1), "New %d" % i, exe) for i in range(20000)])
        incoming = os.path.join(self.work, "incoming.list")
        with open(incoming, "wb") as f:
            f.write(new)
        d = self.folder("s9", old)
        lst = os.path.join(d, "shortcut.list")
        seen = set()
        for attempt in range(4):
            with open(lst, "wb") as f:
                f.write(old)
            p = self.start(d, ["x"])
            app = self.app(p, timeout=60)
            main = self.main_window(app)
            press(self.button(main, "Options..."))
            opt = self.dialog(app, "Options")
            press(self.button(opt, "Import shortcuts..."))
            dlg = self.dialog(app, "Import shortcuts...")
            set_text(wait(lambda: find(dlg, "text", "File name:"), 10, "the file name field"), incoming)
            press(self.button(dlg, "Open"))
            time.sleep(random.uniform(0.0, 0.5))
            self.stop(p)
            content = read(lst)
            check(content in (old, new), "after SIGKILL the list is neither old nor new (%s bytes)"
                  % (len(content) if content is not None else "no file"))
            seen.add("old" if content == old else "new")
        print("    (killed %d times; list found %s)" % (attempt + 1, " and ".join(sorted(seen))))


SCENARIOS = [
    ("started with /auto: hidden, a held row launches with its parameters as plain text",
     "auto_start_hidden_launch"),
    ("second start and unwritable folder end with -1 and their messages", "second_instance_and_access"),
    ("editor: add, edit and delete through the windows; the list file follows", "editor_add_edit_delete"),
    ("options: autostart entry on and off; export and import round-trip", "options_autostart_export_import"),
    ("no arguments: About opens once and a shortcut launches while it is open", "about_once_and_launch"),
    ("right Ctrl is not Ctrl; NumLock and CapsLock change nothing", "right_ctrl_and_locks"),
    ("tray: close hides with one balloon, double-click shows, Exit ends with 0", "tray_close_show_exit"),
    ("the X server going away ends the program without a crash", "x_server_gone"),
    ("a keyboard mapping change moves a letter to its new key", "keyboard_mapping_change"),
    ("ten starts at once leave one instance", "ten_starts_one_instance"),
    ("error flood: one box, the rows above still launch, the program answers", "error_flood"),
    ("SIGKILL during a save leaves a whole list file", "kill_during_save"),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("--only", default="")
    a = ap.parse_args()
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], capture_output=True)
    e = E2E(a.build, a.work, a.screenshots)
    passed = failed = 0
    for title, method in SCENARIOS:
        if a.only and a.only not in method:
            continue
        t0 = time.monotonic()
        try:
            getattr(e, method)()
            passed += 1
            print("PASS %s (%.1fs)" % (title, time.monotonic() - t0), flush=True)
        except Exception as ex:  # noqa: BLE001 - every failure is reported and counted
            failed += 1
            print("FAIL %s: %s" % (title, ex), flush=True)
            if not isinstance(ex, Failure):
                traceback.print_exc()
        finally:
            e.stop_all()
    main_shot = os.path.join(a.screenshots, "main.png")
    if os.path.exists(main_shot):
        print("screenshots in %s" % a.screenshots)
    print("%d passed, %d failed" % (passed, failed), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
