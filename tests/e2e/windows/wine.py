"""The Windows program under Wine, in a virtual desktop on the test display: windows through
our helper inside Wine (wintool), the mouse and typing through xdotool, keys held through
XTest. The Wine prefix is made by run.sh."""
import contextlib
import os
import select
import shutil
import subprocess
import time

from harness import Backend, Failure, Folder, Program, check, read, wait

MAIN_CLASS = "KeyvaneMain"


def xdo(*args):
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30).stdout.split()
    except subprocess.TimeoutExpired:
        return []


class WinTool:
    """The helper, started once: one request a line, answers up to a line holding "."."""

    def __init__(self, backend, exe):
        self.backend, self.exe = backend, exe
        self.p = None
        self.buf = b""

    def start(self):
        self.buf = b""
        self.p = self.backend.popen(["wine", self.exe], cwd=self.backend.work, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE)

    def stop(self):
        if self.p is not None:
            Program(self.p, None).kill()
            self.p = None

    def ask(self, *words, timeout=60):
        if self.p is None or self.p.poll() is not None:
            self.start()
        self.p.stdin.write(("\t".join(str(w) for w in words) + "\n").encode())
        self.p.stdin.flush()
        end = time.monotonic() + timeout
        lines = []
        while True:
            while b"\n" in self.buf:
                ln, self.buf = self.buf.split(b"\n", 1)
                ln = ln.decode("utf-8", "replace").rstrip("\r")
                if ln == ".":
                    return lines
                lines.append(ln)
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                self.stop()
                raise Failure("wintool did not answer %r" % (words,))
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                self.stop()
                raise Failure("wintool ended while asked %r" % (words,))
            self.buf += chunk


class Window:
    def __init__(self, hwnd, title):
        self.hwnd, self.title = hwnd, title

    def __repr__(self):
        return "window %r" % self.title


class Windows(Backend):
    system = "windows"
    SHOW = {"Normal": "1", "Maximized": "3", "Minimized": "6"}  # SW_SHOWNORMAL, SW_MAXIMIZE, SW_MINIMIZE
    PAINTED = ("About",)
    KEYS_KEPT_BY_FILE_DIALOG = 1  # Wine 8's comdlg32

    def __init__(self, build, work, shots):
        super().__init__(build, work, shots)
        self.exe = os.path.join(build, "bin/keyvane.exe")
        self.probe_exe = os.path.join(build, "e2e/keyvane_probe.exe")
        self.inherit_start = os.path.join(build, "e2e/keyvane_inherit_start.exe")
        tool = os.path.join(build, "e2e/keyvane_wintool.exe")
        for f in (self.exe, self.probe_exe, tool):
            if not os.path.isfile(f):
                raise SystemExit("missing %s: build the windows preset first" % f)
        self.tool = WinTool(self, tool)
        self.baseline = None

    # --- session -----------------------------------------------------------------------------

    def session_start(self):
        super().session_start()
        self.desktop_up()

    def desktop_up(self):
        """The virtual desktop and its taskbar (Wine starts them for its first program; the
        taskbar shows once it holds an icon)."""
        wait(lambda: self.tool.ask("tray"), 120, "the Wine desktop's taskbar", interval=0.5)
        self.tool.ask("run-delete", "Keyvane")  # left by an interrupted run
        self.baseline = self.shown_windows()

    def session_end(self):
        self.tool.stop()
        super().session_end()

    def end(self, failed):
        super().end(failed)
        xdo("mousemove", "2", "2")
        try:
            self.tool.ask("run-delete", "Keyvane")
            # The windows of the ended programs go with them; a menu or balloon may linger.
            wait(lambda: self.shown_windows() <= self.baseline, 30, "the desktop to be as it was")
            clean = not failed
        except Failure as e:
            print("     (%s)" % e, flush=True)
            clean = False
        if not clean:  # a fresh Wine for the next scenario
            print("     (Wine starts afresh)", flush=True)
            self.tool.stop()
            subprocess.run(["wineserver", "-k"], capture_output=True, timeout=120)
            subprocess.run(["wineserver", "-w"], capture_output=True, timeout=120)
            self.desktop_up()

    # --- programs ----------------------------------------------------------------------------

    def folder(self, content=None, name="app"):
        d = self.path(name)
        os.makedirs(d, exist_ok=True)
        shutil.copy2(self.exe, os.path.join(d, "keyvane.exe"))
        shutil.copy2(self.probe_exe, os.path.join(d, "probe.exe"))
        f = Folder(d, os.path.join(d, "keyvane.exe"), self.native(os.path.join(d, "probe.exe")),
                   os.path.join(d, "probe.log"))
        if content is not None:
            f.write_list(content)
        return f

    def native(self, path):
        """The path as Wine's programs see it: the Unix root is drive Z:."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def start(self, folder, *args, cwd=None, env=None):
        log = open(os.path.join(self.dir, "wine.log"), "ab")
        try:
            p = Program(self.popen(["wine", folder.exe, *args], cwd=cwd, env=env, stdout=log, stderr=log), folder)
        finally:
            log.close()
        self.programs.append(p)
        return p

    def start_as_parent_would(self, folder, *args):
        """Started by a parent that passes an inheritable pipe on (inherit_start)."""
        log = open(os.path.join(self.dir, "wine.log"), "ab")
        try:
            p = Program(self.popen(["wine", self.inherit_start, self.native(folder.exe), *args], stdout=log,
                                   stderr=log), folder)
        finally:
            log.close()
        self.programs.append(p)
        return p

    # --- windows -----------------------------------------------------------------------------

    def find(self, title):
        out = []
        for ln in self.tool.ask("find", title):
            hwnd, state = ln.split()
            out.append((hwnd, state == "visible"))
        return out

    def window(self, program, title, timeout=30):
        def shown():
            return next((h for h, visible in self.find(title) if visible), None)

        return Window(wait(shown, timeout, "the window " + repr(title)), title)

    def find_window(self, program, title):
        """A window of that caption on screen now, else None. Wine's process ids are not
        ours, so any program's window will do."""
        hwnd = next((h for h, visible in self.find(title) if visible), None)
        return Window(hwnd, title) if hwnd else None

    def hidden(self, program, title):
        found = self.find(title)
        return bool(found) and not any(visible for _, visible in found)

    def is_shown(self, win):
        return self.tool.ask("state", win.hwnd) == ["visible"]

    def count(self, title):
        return sum(1 for _, visible in self.find(title) if visible)

    def shown_windows(self):
        return int(self.tool.ask("shown")[0])

    def texts(self, win):
        return self.tool.ask("text", win.hwnd)

    def control(self, win, name):
        out = self.tool.ask("child", win.hwnd, name)
        check(out, "no control %r in %r" % (name, win))
        x, y, w, h, enabled, checked = map(int, out[0].split())
        return x, y, w, h, enabled == 1, checked == 1

    def press(self, win, name):
        """A click in the middle of the control, on its window brought to the front."""
        x, y, w, h, _, _ = self.control(win, name)
        self.tool.ask("activate", win.hwnd)
        xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

    def enabled(self, win, name):
        return self.control(win, name)[4]

    def checked(self, win, name):
        return self.control(win, name)[5]

    def key_target(self):
        # Keys go to Wine only while one of its windows has the X focus. Wine moves the focus
        # between its windows itself; taking it from one of them (to the desktop window) would
        # make Wine close an open menu. So the desktop is focused only when nothing has it.
        focus = xdo("getwindowfocus")
        root = subprocess.run(["xwininfo", "-root", "-int"], capture_output=True, text=True).stdout
        root_id = [ln.split()[3] for ln in root.splitlines() if "Window id:" in ln]
        if not focus or int(focus[0]) <= 1 or focus[0] in root_id:
            desktop = xdo("search", "--name", "Wine desktop")
            if desktop:
                xdo("windowfocus", "--sync", desktop[0])

    def focus(self, win):
        self.key_target()
        self.tool.ask("activate", win.hwnd)
        wait(lambda: self.tool.ask("foreground") == [win.hwnd], 10, repr(win) + " to have the focus")

    def focus_field(self, win, label):
        """A click into the field of that label."""
        out = self.tool.ask("field", win.hwnd, label)
        check(out, "no field %r in %r" % (label, win))
        x, y, w, h = map(int, out[0].split())
        self.focus(win)
        xdo("mousemove", str(x + min(w // 2, 20)), str(y + h // 2), "click", "1")
        self.key_target()

    def close(self, win):
        """What its close box does."""
        self.tool.ask("close", win.hwnd)

    def screenshot(self, win, name, keep_pointer=False):
        if not keep_pointer:
            xdo("mousemove", "2", "2")  # no button under the pointer is drawn hot
        out = self.tool.ask("rect", win.hwnd)
        check(out, "no %r to take a picture of" % win)
        x, y, w, h = map(int, out[0].split())
        time.sleep(0.5)  # let the window finish painting
        path = os.path.join(self.shots, name + ".png")
        r = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, "screenshot %s: %s" % (name, r.stderr))

    def client_rect(self, win):
        out = self.tool.ask("client", win.hwnd)
        check(out, "no client area of %r" % win)
        return tuple(map(int, out[0].split()))

    def grid_rect(self, win):
        out = self.tool.ask("control", win.hwnd, "SysListView32")
        check(out, "no grid in %r" % win)
        return tuple(map(int, out[0].split()))

    @contextlib.contextmanager
    def dpi(self, dpi):
        # The system DPI of the prefix, which programs read as they start.
        key = r"HKCU\Control Panel\Desktop"
        subprocess.run(["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                       capture_output=True, timeout=120)
        try:
            yield
        finally:
            subprocess.run(["wine", "reg", "delete", key, "/v", "LogPixels", "/f"], capture_output=True, timeout=120)

    def file_dialog(self, program, title, path, wait_closed=True):
        dlg = self.window(program, title)
        self.focus(dlg)
        # The file name field has the focus and holds the proposed name.
        self.keys("Home", "shift+End", "BackSpace")
        self.type(self.native(path))
        self.keys("Return")
        if wait_closed:
            self.wait_closed(dlg)

    # --- tray ----------------------------------------------------------------------------------

    def taskbar(self):
        out = self.tool.ask("tray")
        return tuple(map(int, out[0].split())) if out else (0, 0, 0, 0)

    def tray_point(self):
        """Ours is the only icon, at the right end of the taskbar."""
        x, y, w, h = self.taskbar()
        return x + w - 10, y + h // 2

    def icon_drawn(self):
        px, py = self.tray_point()
        colours = subprocess.run(["import", "-window", "root", "-crop", "14x14+%d+%d" % (px - 7, py - 7), "+repage",
                                  "-format", "%k", "info:"], capture_output=True, text=True, timeout=60).stdout
        return int(colours or 1) > 4

    def tray_icon(self, program, timeout=30):
        return wait(self.icon_drawn, timeout, "the tray icon in the taskbar", interval=0.3)

    def tray_click(self, button, repeat=1):
        self.tray_icon(None)
        px, py = self.tray_point()
        xdo("mousemove", str(px), str(py), "click", "--repeat", str(repeat), "--delay", "120", str(button))

    def tray_double_click(self, program):
        self.tray_click(1, 2)
        xdo("mousemove", "2", "2")  # the icon's tip would pass for a balloon

    def tray_menu_exit(self, program):
        """A click on "Exit", the menu's only item. (Keys would go to whichever program Wine
        has in the foreground at that moment, which may still be the shell's taskbar.)"""
        self.tray_click(3)
        menu = wait(lambda: self.tool.ask("rects", "#32768"), 10, "the tray menu")
        x, y, w, h = map(int, menu[0].split())
        xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

    def balloon_shown(self, program):
        return self.tool.ask("class", "tooltips_class32", 0x40) != ["0"]  # TTS_BALLOON

    def tray_restart(self, program):
        """The shell loses every icon and announces itself again, as a restarted Explorer does."""
        check(self.tool.ask("tray-forget", MAIN_CLASS) == ["ok"], "the shell did not take the icon out")
        wait(lambda: not self.icon_drawn(), 10, "the icon to leave the taskbar", interval=0.3)
        self.tool.ask("taskbar-created")

    # --- autostart -----------------------------------------------------------------------------

    def autostart(self):
        out = self.tool.ask("run-value", "Keyvane")
        return out[0] if out else None

    def autostart_command(self, folder):
        return '"%s" /auto' % self.native(folder.exe)

    # --- the list file and the process -------------------------------------------------------

    def write_slowly(self, path, pieces, pause):
        """By our helper inside Wine: the program sees a Windows writer's open handle."""
        out = self.tool.ask("write-slowly", self.native(path), int(pause * 1000), *[p.hex() for p in pieces],
                            timeout=60 + pause * len(pieces))
        check(out == ["ok"], "the slow writer could not write %s" % path)

    def resources(self, program):
        """What Windows says of the process (GetGuiResources and GetProcessHandleCount, which
        Wine 8 answers with 0), what our helper counts itself (GDI table entries, handles apart
        from registry keys, registry keys, windows), and the resident memory of its process on
        this system (all, and its anonymous part: the heaps)."""
        out = self.tool.ask("resources", "keyvane.exe")
        check(out, "no keyvane.exe process")
        names = ("gui_gdi", "gui_user", "handle_count", "gdi_objects", "handles", "key_handles", "windows")
        counts = dict(zip(names, map(int, out[0].split())))
        for d in os.listdir("/proc"):
            comm = read("/proc/%s/comm" % d) if d.isdigit() else None
            status = read("/proc/%s/status" % d) if comm is not None and comm.strip() == b"keyvane.exe" else None
            if status is not None and b"VmRSS:" in status:  # not a zombie
                counts["rss_kb"] = int(status.split(b"VmRSS:")[1].split()[0])
                counts["anon_kb"] = int(status.split(b"RssAnon:")[1].split()[0])
        return counts
