"""The Linux program (Qt on X11) on the test display: windows through AT-SPI, the tray host
trayer, keys through XTest and xdotool."""
import contextlib
import copy
import os
import shutil
import signal
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

from harness import Backend, Folder, Program, check, read, wait  # noqa: E402

SLOW = 10000  # ms: a query may wait out a launch (the program pauses 700 ms per launch)
HERE = os.path.dirname(os.path.abspath(__file__))


def xdo(*args, env=None):
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30, env=env).stdout.split()
    except subprocess.TimeoutExpired:
        return []


def x_windows(title, visible=True):
    """X windows named exactly `title` (xdotool's search ignores case, so names are compared)."""
    args = ["search"] + (["--onlyvisible"] if visible else []) + ["--name", "^" + title + "$"]
    out = []
    for wid in xdo(*args):
        name = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout
        if name.rstrip("\n") == title:
            out.append(wid)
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


def find_all(node, roles=None, name=None, depth=0):
    found = []
    try:
        r, n = node.get_role_name(), node.get_name()
    except GLib.Error:
        return found
    if (roles is None or r in roles) and (name is None or n == name):
        found.append(node)
    if depth < 12 and r != "table":  # a grid's cells hold no control, and may be many
        for c in children(node):
            found.extend(find_all(c, roles, name, depth + 1))
    return found


def find(node, roles=None, name=None):
    hits = find_all(node, roles, name)
    return hits[0] if hits else None


def has_state(node, state):
    try:
        return node.get_state_set().contains(state)
    except GLib.Error:
        return False


def app_of(pid):
    for app in children(Atspi.get_desktop(0)):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            pass
    return None


WINDOW_ROLES = ("frame", "dialog", "alert")  # message boxes are alerts to AT-SPI
CONTROL_ROLES = ("push button", "check box", "toggle button")


def is_shown_window(w, name):
    """Whether `w` is a window of that name on screen (hidden windows stay on the bus)."""
    try:
        return w.get_role_name() in WINDOW_ROLES and w.get_name() == name and has_state(w, Atspi.StateType.SHOWING)
    except GLib.Error:
        return False


def top(app, name):
    """A window of the program that is on screen."""
    return next((w for w in children(app) if is_shown_window(w, name)), None)


class NotifierHost:
    """What a D-Bus tray (a StatusNotifierWatcher and its host) does with the items that
    register with it: activates them and clicks their menus."""

    ITEM = "org.kde.StatusNotifierItem"
    MENU = "com.canonical.dbusmenu"

    def __init__(self, log):
        self.log = log
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def item(self, timeout=60):
        """The bus name of the first item that registered."""
        def first():
            for ln in (read(self.log) or b"").decode().splitlines():
                if ln.startswith("item "):
                    return ln.split()[1]
            return None

        return wait(first, timeout, "the program's tray item to register with the D-Bus tray")

    def _call(self, item, path, iface, method, args, reply=None):
        return self.bus.call_sync(item, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, SLOW, None)

    def activate(self, item):
        """What the panel sends on a left click of the icon."""
        self._call(item, "/StatusNotifierItem", self.ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))

    def menu(self, item):
        """The path of the item's menu and its entries, (id, label) each."""
        (path,) = self._call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (self.ITEM, "Menu")), "(v)").unpack()
        _, layout = self._call(item, path, self.MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                               "(u(ia{sv}av))").unpack()
        return path, [(c[0], c[1].get("label", "")) for c in layout[2] if c[1].get("visible", True)]

    def tooltip(self, item):
        """The title and the text of the item's tooltip."""
        (value,) = self._call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", (self.ITEM, "ToolTip")), "(v)").unpack()
        return value[2], value[3]

    def click(self, item, label):
        path, entries = self.menu(item)
        ids = [i for i, text in entries if text.replace("&", "") == label]
        check(ids, "no %r in the tray menu: %r" % (label, entries))
        try:
            self._call(item, path, self.MENU, "Event", GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)))
        except GLib.Error:
            pass  # a click that ends the program may end it before it answers


class Window:
    def __init__(self, program, title, node):
        self.program, self.title, self.node = program, title, node

    def __repr__(self):
        return "window %r" % self.title


class Linux(Backend):
    system = "linux"
    AUTOSTART_BOX = "Start at login (minimized in tray)"
    # Where a tray host is wanted, the one to start; a variant may bring another.
    TRAY_HOST = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                 "--heighttype", "pixel", "--height", "24"]

    def __init__(self, build, work, shots):
        super().__init__(build, work, shots)
        self.exe = os.path.join(build, "src/platform/linux/keyvane")
        self.shot_tool = os.path.join(build, "e2e/shot")
        self.probe_exe = os.path.join(build, "e2e/argv_probe")
        self.window_probe = os.path.join(build, "e2e/window_probe")
        for f in (self.exe, self.shot_tool, self.probe_exe, self.window_probe):
            if not os.access(f, os.X_OK):
                raise SystemExit("missing %s: build the linux preset first" % f)
        self.tray_host = None
        self.autostart_entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "Keyvane.desktop")

    # --- session -----------------------------------------------------------------------------

    def session_start(self):
        super().session_start()
        # The accessibility bus starts on demand; the program finds it only if it runs.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], capture_output=True, timeout=60)
        Atspi.set_timeout(SLOW, -1)
        self.start_tray_host()

    def session_end(self):
        self.stop_tray_host()
        super().session_end()

    def start_tray_host(self):
        if self.TRAY_HOST:
            self.tray_host = self.popen(self.TRAY_HOST, cwd=self.work)
            wait(lambda: xdo("search", "--onlyvisible", "--class", "trayer"), 30, "the tray host's window")

    def stop_tray_host(self):
        if self.tray_host is not None:
            Program(self.tray_host, None).kill()
            self.tray_host = None

    def end(self, failed):
        super().end(failed)
        if os.path.exists(self.autostart_entry):
            os.remove(self.autostart_entry)
        if self.tray_host is not None and self.tray_host.poll() is not None:
            self.start_tray_host()  # a scenario that restarted it and failed on the way

    # --- programs ----------------------------------------------------------------------------

    def folder(self, content=None, name="app"):
        d = self.path(name)
        os.makedirs(d, exist_ok=True)
        os.chmod(d, 0o755)
        shutil.copy2(self.exe, os.path.join(d, "keyvane"))
        probe = os.path.join(d, "probe")
        shutil.copy2(self.probe_exe, probe)
        f = Folder(d, os.path.join(d, "keyvane"), probe, os.path.join(d, "probe.log"))
        if content is not None:
            f.write_list(content)
        return f

    def native(self, path):
        return path

    def client_rect(self, win):
        geometry = dict(kv.split("=", 1) for kv in xdo("getwindowgeometry", "--shell", self.xid(win)) if "=" in kv)
        return tuple(int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def grid_rect(self, win):
        grid = find(win.node, ("table",))
        check(grid is not None, "no grid in %r" % win)
        # The accessibility bus speaks Qt's logical pixels; the X server, the screen's.
        g = Atspi.Component.get_extents(grid, Atspi.CoordType.SCREEN)
        w = Atspi.Component.get_extents(win.node, Atspi.CoordType.SCREEN)
        x, y, width, _ = self.client_rect(win)
        s = width / w.width
        return (x + round((g.x - w.x) * s), y + round((g.y - w.y) * s), round(g.width * s), round(g.height * s))

    @contextlib.contextmanager
    def dpi(self, dpi):
        # Qt scales its windows by this factor, as for a screen of that DPI.
        self.scale_env = {"QT_SCALE_FACTOR": "%g" % (dpi / 96)}
        try:
            yield
        finally:
            self.scale_env = {}

    def start(self, folder, *args, cwd=None, env=None, user=None):
        e = {"PROBE_OUT": folder.log}
        e.update(getattr(self, "scale_env", {}))
        e.update(env or {})
        cmd = [folder.exe, *args]
        if user is not None:
            cmd = ["setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups", "--", *cmd]
        p = Program(self.popen(cmd, cwd=cwd, env=e), folder)
        self.programs.append(p)
        return p

    def start_as_parent_would(self, folder, *args):
        """Started with what a parent may pass on: a descriptor without close-on-exec (7), a
        startup id of its own, and QT_QPA_PLATFORM left for the program to choose."""
        wrapper = os.path.join(folder.path, "start-with-fd7.sh")
        with open(wrapper, "w") as o:
            o.write('#!/bin/sh\nexec 7<"$0"\nexec "$(dirname "$0")/keyvane" "$@"\n')
        os.chmod(wrapper, 0o755)
        shown = copy.copy(folder)
        shown.exe = wrapper
        return self.start(shown, *args, env={"QT_QPA_PLATFORM": "", "DESKTOP_STARTUP_ID": "keyvane-own-start"})

    def app(self, program, timeout=60):
        return wait(lambda: app_of(program.pid), timeout, "the program on the accessibility bus")

    def check_launch_process(self, launch):
        pid = launch.head["pid"]
        check(launch.head["sid"] == pid, "the launched program does not run in a session of its own")

        def reaped():
            try:
                with open("/proc/%s/stat" % pid) as f:
                    return f.read().split(") ")[1][0] != "Z"
            except OSError:
                return True

        wait(reaped, 20, "the launched program to be reaped")

    # --- windows -----------------------------------------------------------------------------

    def window(self, program, title, timeout=30):
        app = self.app(program)
        return Window(program, title, wait(lambda: top(app, title), timeout, "the window " + repr(title)))

    def find_window(self, program, title):
        """The window if it is on screen now, else None."""
        app = app_of(program.pid)
        node = top(app, title) if app is not None else None
        return Window(program, title, node) if node is not None else None

    def hidden(self, program, title):
        return bool(x_windows(title, visible=False)) and not x_windows(title)

    def is_shown(self, win):
        app = app_of(win.program.pid)
        return app is not None and top(app, win.title) is not None

    def count(self, title):
        return len(x_windows(title))

    def shown_windows(self):
        # Counted on the X server: while keys are held the program answers AT-SPI slowly.
        return len(xdo("search", "--onlyvisible", "--name", "."))

    def texts(self, win):
        out = []
        for n in find_all(win.node, ("label", "text", "static")):
            try:
                out.append(n.get_name() if n.get_role_name() != "text" else Atspi.Text.get_text(n, 0, -1))
            except GLib.Error:
                pass
        return [t for t in out if t]

    def control(self, win, name):
        c = find(win.node, CONTROL_ROLES, name)
        check(c is not None, "no control %r in %r" % (name, win))
        return c

    def press(self, win, name):
        """A button that opens a modal dialog answers only when the dialog closes, so the call
        gets a short time-out and is never retried."""
        c = self.control(win, name)
        Atspi.set_timeout(400, -1)
        try:
            c.do_action(0)
        except GLib.Error:
            pass
        finally:
            Atspi.set_timeout(SLOW, -1)

    def enabled(self, win, name):
        return has_state(self.control(win, name), Atspi.StateType.ENABLED)

    def checked(self, win, name):
        return has_state(self.control(win, name), Atspi.StateType.CHECKED)

    def xid(self, win):
        return wait(lambda: x_windows(win.title), 20, repr(win) + " on the X server")[-1]

    def focus(self, win):
        self.x_focus(self.xid(win))

    def focus_field(self, win, label):
        """Puts the keyboard focus into the field of that label, as a click into it does."""
        self.focus(win)
        field = find(win.node, ("text",), label)
        check(field is not None, "no field %r in %r" % (label, win))
        Atspi.Component.grab_focus(field)
        wait(lambda: has_state(field, Atspi.StateType.FOCUSED), 10, "the field %r to have the focus" % label)

    def x_window(self, title, timeout=60):
        """A window found on the X server only (a program off the accessibility bus)."""
        return wait(lambda: x_windows(title), timeout, "the window %r on the X server" % title)[-1]

    def x_focus(self, wid):
        # No window manager gives a new window the input focus; the test does.
        xdo("windowfocus", "--sync", wid)
        wait(lambda: xdo("getwindowfocus") == [wid], 10, "the window %s to have the focus" % wid)

    def close(self, win):
        """What a window manager's close box does."""
        for wid in x_windows(win.title):
            self.keyboard.close_window(int(wid))

    def screenshot(self, win, name, keep_pointer=False):
        wid = self.xid(win)
        time.sleep(0.3)  # let the window finish painting before it is grabbed
        path = os.path.join(self.shots, name + ".png")
        r = subprocess.run([self.shot_tool, wid, path], capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, "screenshot %s: %s" % (name, r.stderr))

    def file_dialog(self, program, title, path, wait_closed=True):
        dlg = self.window(program, title)
        name = wait(lambda: find(dlg.node, ("text",), "File name:"), 10, "the file name field")
        Atspi.EditableText.set_text_contents(name, path)
        accept = find(dlg.node, ("push button",), "Save") or find(dlg.node, ("push button",), "Open")
        check(accept is not None, "no Save or Open button in %r" % dlg)
        self.press(dlg, accept.get_name())
        if wait_closed:
            self.wait_closed(dlg)

    # --- tray ----------------------------------------------------------------------------------

    def _docked(self, wid):
        """Whether an X window sits inside the tray host's window."""
        hosts = set(xdo("search", "--class", "trayer"))
        for _ in range(20):
            info = subprocess.run(["xwininfo", "-children", "-id", wid], capture_output=True, text=True).stdout
            parent = [ln.split()[3] for ln in info.splitlines() if ln.strip().startswith("Parent window id:")]
            if not parent or parent[0] in ("0x0",):
                return False
            wid = str(int(parent[0], 16))
            if wid in hosts:
                return True
        return False

    def tray_icon(self, program, timeout=30):
        """The icon's window: a small visible window of ours inside the tray host."""

        def icon():
            for wid in xdo("search", "--onlyvisible", "--classname", "keyvane"):
                geo = subprocess.run(["xdotool", "getwindowgeometry", wid], capture_output=True, text=True).stdout
                size = geo.split("Geometry:")[-1].strip().split("x")
                if len(size) == 2 and int(size[0]) <= 64 and int(size[1]) <= 64 and self._docked(wid):
                    return wid
            return None

        return wait(icon, timeout, "the tray icon in the tray host")

    def tray_double_click(self, program):
        icon = self.tray_icon(program)
        xdo("mousemove", "--window", icon, "8", "8", "click", "--repeat", "2", "--delay", "60", "1")

    def tray_menu_exit(self, program):
        icon = self.tray_icon(program)
        before = len(xdo("search", "--onlyvisible", "--classname", "keyvane"))
        xdo("mousemove", "--window", icon, "8", "8", "click", "3")
        # The menu is a popup that AT-SPI does not list; it is seen on the X server and
        # answered by key: "Exit" is its only item.
        wait(lambda: len(xdo("search", "--onlyvisible", "--classname", "keyvane")) > before, 10, "the tray menu")
        xdo("key", "--delay", "80", "Down", "Return")

    def balloon_shown(self, program):
        notice = "Keyvane is working in the background!"
        app = self.app(program)
        return any(notice in [n.get_name() for n in find_all(w, ("label",))]
                   for w in children(app) if has_state(w, Atspi.StateType.SHOWING))

    def tray_restart(self, program):
        """The tray host ends and another starts, as when a desktop's panel restarts."""
        self.stop_tray_host()
        self.start_tray_host()

    # --- desktops ---------------------------------------------------------------------------

    @contextlib.contextmanager
    def window_manager(self):
        """openbox, a window manager that follows EWMH, for the duration of the block."""

        def managing():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout
            if "window id #" not in out:
                return False
            wid = out.split("#")[-1].strip()
            name = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True, text=True).stdout
            return "Openbox" in name

        wm = self.popen(["openbox", "--sm-disable"], cwd=self.work)
        try:
            wait(managing, 60, "openbox to manage the screen")
            yield
        finally:
            Program(wm, None).kill()

    @contextlib.contextmanager
    def without_tray(self):
        """No tray host for the duration of the block (stock GNOME has none); the block may
        start and stop one with start_tray_host() and stop_tray_host()."""
        self.stop_tray_host()
        try:
            yield
        finally:
            self.stop_tray_host()
            self.start_tray_host()

    @contextlib.contextmanager
    def notifier_host(self, stuck=False):
        """A D-Bus tray for the duration of the block: a StatusNotifierWatcher stand-in on the
        session bus, given as a NotifierHost. `stuck`: one that answers nothing and signals once
        a second that a host came."""
        log = self.path("sni_watcher.log")
        host = self.popen(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py"), log] + ["--stuck"] * stuck,
                          cwd=self.work)
        try:
            wait(lambda: b"watcher" in (read(log) or b""), 60, "the D-Bus tray to own its name")
            yield NotifierHost(log)
        finally:
            Program(host, None).kill()

    def x_state(self, title):
        """The window manager's state of the window of that title: "Normal", "Iconic", or None
        while it is withdrawn (hidden) or missing."""
        for wid in x_windows(title, visible=False):
            out = subprocess.run(["xprop", "-id", wid, "WM_STATE"], capture_output=True, text=True).stdout
            for state in ("Normal", "Iconic"):
                if "window state: " + state in out:
                    return state
        return None

    def restore(self, title):
        """What a click on the window's taskbar button does: the window manager brings it back."""
        for wid in x_windows(title, visible=False):
            xdo("windowactivate", wid)

    def control_shown(self, win, name):
        c = find(win.node, CONTROL_ROLES, name)
        return c is not None and has_state(c, Atspi.StateType.SHOWING)

    # --- another display ---------------------------------------------------------------

    @contextlib.contextmanager
    def other_display(self):
        """A second X server for the duration of the block, killed at its end."""
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp"], pass_fds=(w,),
                                start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.record_group(xvfb.pid)
        os.close(w)
        try:
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(r, 32)
                if not chunk:
                    break
                number += chunk
            os.close(r)
            check(number.strip().isdigit(), "the second X server did not start")
            yield ":" + number.decode().strip()
        finally:
            os.killpg(xvfb.pid, signal.SIGKILL)
            xvfb.wait()

    def x_windows_on(self, display, title):
        env = dict(os.environ, DISPLAY=display)
        return xdo("search", "--name", "^" + title + "$", env=env)

    def x_names_on(self, display):
        env = dict(os.environ, DISPLAY=display)
        return [subprocess.run(["xdotool", "getwindowname", w], env=env, capture_output=True, text=True).stdout.strip()
                for w in xdo("search", "--name", ".", env=env)]

    # --- autostart -----------------------------------------------------------------------------

    def autostart(self):
        data = read(self.autostart_entry)
        if data is None:
            return None
        text = data.decode()
        check(text.startswith("[Desktop Entry]\n") and "\nType=Application\n" in text, "not a desktop entry:\n" + text)
        execs = [ln[len("Exec="):] for ln in text.split("\n") if ln.startswith("Exec=")]
        check(len(execs) == 1, "no single Exec line:\n" + text)
        return execs[0]

    def autostart_command(self, folder):
        # Quoted by the Desktop Entry rules: "$" escaped inside quotes, and that backslash
        # escaped again as the value is a string.
        return '"%s" /auto' % folder.exe.replace("$", "\\\\$")

    # --- the list file and the process -------------------------------------------------------

    def write_slowly(self, path, pieces, pause):
        with open(path, "wb") as out:
            for i, piece in enumerate(pieces):
                out.write(piece)
                out.flush()
                if i + 1 < len(pieces):
                    time.sleep(pause)

    def resources(self, program):
        """Resident memory (all, and its anonymous part: the heaps), descriptors and threads
        from /proc; children and zombies among every process whose parent it is. Threads of
        Qt's shared pool come and go (an idle one ends after 30 s; there are at most as many as
        cores), each with the descriptor of its event loop: they are counted apart."""
        pid = program.pid
        status = dict(ln.split(":", 1) for ln in read("/proc/%d/status" % pid).decode().splitlines() if ":" in ln)
        pooled = sum(1 for t in os.listdir("/proc/%d/task" % pid)
                     if (read("/proc/%d/task/%s/comm" % (pid, t)) or b"").strip() == b"Thread (pooled)")
        children = zombies = 0
        for d in os.listdir("/proc"):
            stat = read("/proc/%s/stat" % d) if d.isdigit() else None
            if stat is None:
                continue
            state, ppid = stat.decode("utf-8", "replace").rsplit(") ", 1)[1].split()[:2]
            if int(ppid) == pid:
                children += 1
                zombies += state == "Z"
        return {"rss_kb": int(status["VmRSS"].split()[0]), "anon_kb": int(status["RssAnon"].split()[0]),
                "fds": len(os.listdir("/proc/%d/fd" % pid)) - pooled, "threads": int(status["Threads"]) - pooled,
                "pooled_threads": pooled, "children": children, "zombies": zombies}
