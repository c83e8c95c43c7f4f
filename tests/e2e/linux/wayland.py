"""A variant of the Linux backend: the program in a Wayland session with no X server at all.
A headless weston is the compositor, Qt draws on its `wayland` platform, and the keys come
from a stand-in of the desktop portal's global shortcuts (portal.py) on the test's
session bus, steered by the scenarios. Windows are still driven through AT-SPI, which does
not depend on the display; pictures come from weston's screenshooter.

Its variants run the same stories with the stand-in behaving as one desktop does (its
flavour, see portal.py): wayland-kde527, wayland-kde6, wayland-gnome, wayland-hyprland."""
import contextlib
import glob
import os
import shutil
import subprocess

from linux.x11 import SLOW, Linux, children, is_shown_window  # noqa: I100 - it picks Atspi's version

from gi.repository import Atspi, Gio, GLib  # noqa: E402

from harness import Program, check, read, wait  # noqa: E402
from linux.portal import FLAVOURS  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOCKET = "wayland-keyvane"
APP_ID = "org.example.keyvane"


class Portal:
    """The stand-in as the scenarios see it: what it was asked, and the keys it sends."""

    def __init__(self, log, flavour):
        self.log, self.flavour = log, flavour
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        desktop = FLAVOURS[flavour]
        self.binding_request = desktop.binds_at  # the request whose list the desktop binds
        self.repeats = desktop.repeat is not None  # Activated again while the keys are held
        self.tokens = desktop.passes_tokens  # the press's activation token reaches the program

    def entries(self):
        return (read(self.log) or b"").decode().splitlines()

    def lines(self, word):
        return [ln.split(" ", 1)[1] if " " in ln else "" for ln in self.entries() if ln.split(" ", 1)[0] == word]

    def _lists(self, word):
        out = []
        for ln in self.lines(word):
            session, *shortcuts = ln.split("\t")
            out.append((session, [tuple(s.split("|", 2)) for s in shortcuts if s]))
        return out

    def binds(self):
        """Each binding asked for where this desktop takes it: (session, [(id, trigger,
        description), ...])."""
        return self._lists(self.binding_request)

    def granted(self):
        """Each answer that granted shortcuts: (session, [(id, trigger_description), ...])."""
        return self._lists("granted")

    def _call(self, method, args=None, reply=None):
        value = self.bus.call_sync("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                   "org.keyvane.test.PortalControl", method, args,
                                   GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, SLOW, None)
        return value.unpack()[0] if reply else None

    def activate(self, shortcut, token=""):
        """The user presses the keys asked for that shortcut and holds them; whether any session
        was told."""
        return self._call("Activate", GLib.Variant("(ss)", (shortcut, token)), "(b)")

    def deactivate(self, shortcut):
        return self._call("Deactivate", GLib.Variant("(s)", (shortcut,)), "(b)")

    def invoke(self, shortcut):
        """Activated and never Deactivated, as a shortcut invoked through kglobalaccel."""
        return self._call("Invoke", GLib.Variant("(s)", (shortcut,)), "(b)")

    def set_modes(self, *modes):
        self._call("SetModes", GLib.Variant("(s)", (",".join(modes),)))

    def restart(self):
        """The portal leaves the bus and comes back, as when its service restarts."""
        before = self.lines("portal")
        self._call("Restart")
        wait(lambda: len(self.lines("portal")) > len(before), 30, "the portal stand-in to come back")


class Wayland(Linux):
    system = "wayland"
    TRAY_HOST = None  # weston's panel has no tray
    FLAVOUR = "published"  # how the portal stand-in behaves

    def __init__(self, build, work, shots):
        super().__init__(build, work, shots)
        self.weston = None

    def session_start(self):
        runtime = os.environ["XDG_RUNTIME_DIR"]
        # --debug lets the screenshooter in; pixman draws, so that pictures show something.
        self.weston = self.popen(["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=" + SOCKET,
                                  "--idle-time=0", "--no-config", "--debug", "--width=800", "--height=480",
                                  "--log=" + os.path.join(self.work, "weston.log")], cwd=self.work)
        wait(lambda: os.path.exists(os.path.join(runtime, SOCKET)), 60, "weston's socket")
        os.environ["WAYLAND_DISPLAY"] = SOCKET
        self.install_desktop_entry()
        self.a11y_start()

    def a11y_start(self):
        """Linux's session start without its X keyboard and its tray host."""
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], capture_output=True, timeout=60)
        Atspi.set_timeout(SLOW, -1)

    def session_end(self):
        if self.weston is not None:
            Program(self.weston, None).kill()
            self.weston = None

    # --- the session bus, for the backends that run a desktop's own services on it -------------

    bus = None  # a Gio connection to the session bus, once a backend opens it

    def bus_call(self, name, path, iface, method, args=None, reply=None, timeout=10000, bus=None):
        value = (bus or self.bus).call_sync(name, path, iface, method, args,
                                            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
                                            timeout, None)
        return value.unpack() if reply else None

    def has_owner(self, name):
        return self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", (name,)), "(b)")[0]

    def end_bus_services(self, names):
        """Ends the services that the bus started under these names: they outlive the bus."""
        for name in names:
            try:
                (pid,) = self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")
                os.kill(pid, 9)
            except (GLib.Error, OSError):
                pass

    def install_desktop_entry(self):
        """The program's desktop entry, as its package installs it: a portal's Registry knows an
        application only by an entry of the id's name."""
        apps = os.path.join(os.environ["HOME"], ".local", "share", "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, APP_ID + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Keyvane\nExec=keyvane\n")

    def start(self, folder, *args, cwd=None, env=None, user=None):
        """As on X11, with what the program prints kept in the folder's output.txt."""
        e = {"PROBE_OUT": folder.log}
        e.update(env or {})
        out = open(os.path.join(folder.path, "output.txt"), "ab")
        p = Program(self.popen([folder.exe, *args], cwd=cwd, env=e, stdout=out, stderr=subprocess.STDOUT), folder)
        out.close()
        self.programs.append(p)
        return p

    def output(self, folder):
        return (read(os.path.join(folder.path, "output.txt")) or b"").decode("utf-8", "replace")

    def count(self, title):
        return sum(is_shown_window(w, title) for app in children(Atspi.get_desktop(0)) for w in children(app))

    def toggle(self, win, name):
        """A click on a check box (there are no keys to type without an X server)."""
        Atspi.Action.do_action(self.control(win, name), 0)

    def screenshot(self, win, name):
        """The whole headless screen, which the window fills most of."""
        shots = os.path.join(self.dir, "shots")
        os.makedirs(shots, exist_ok=True)
        wait(lambda: self.is_shown(win), 20, repr(win) + " on screen")
        r = subprocess.run(["weston-screenshooter"], cwd=shots, capture_output=True, text=True, timeout=60,
                           env=dict(os.environ))
        made = sorted(glob.glob(os.path.join(shots, "*.png")), key=os.path.getmtime)
        check(r.returncode == 0 and made, "weston-screenshooter: %s" % r.stderr)
        shutil.move(made[-1], os.path.join(self.shots, name + ".png"))

    @contextlib.contextmanager
    def portal(self, *modes):
        """The portal stand-in of the backend's flavour on the session bus for the duration of
        the block, answering as the modes say (see portal.py)."""
        log = self.path("portal.log")
        p = self.popen(["/usr/bin/python3", os.path.join(HERE, "portal.py"), log, self.FLAVOUR, ",".join(modes)],
                       cwd=self.work)
        try:
            wait(lambda: b"portal\n" in (read(log) or b""), 60, "the portal stand-in to own its name")
            yield Portal(log, self.FLAVOUR)
        finally:
            Program(p, None).kill()
            # Its name must be gone before a later story asks whether a portal runs.
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

            def gone():
                (has,) = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner", GLib.Variant("(s)", ("org.freedesktop.portal.Desktop",)),
                                       GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, SLOW, None).unpack()
                return not has

            wait(gone, 30, "the portal stand-in's name to go")


class WaylandKde527(Wayland):
    FLAVOUR = "kde527"


class WaylandKde6(Wayland):
    FLAVOUR = "kde6"


class WaylandGnome(Wayland):
    FLAVOUR = "gnome"


class WaylandHyprland(Wayland):
    FLAVOUR = "hyprland"
