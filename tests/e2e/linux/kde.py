"""A variant of the Wayland backend on KDE Plasma's own stack rather than a stand-in: KWin
(kwin_wayland --virtual: no GPU, no seat; it serves kglobalaccel itself) is the compositor,
and the session bus starts the real desktop portal (xdg-desktop-portal) and KDE's backend for
it (xdg-desktop-portal-kde) when the program first asks. Keys are typed through KWin's fake
input (kwin_press, built from the protocol's description), which KWin grants to a client
named by a desktop entry; shortcuts can also be invoked through kglobalaccel, which sends a
press and never a release. Windows are driven through AT-SPI as on weston."""
import os
import shutil
import subprocess

from linux.wayland import Wayland

from gi.repository import Gio, GLib  # noqa: E402

from harness import Program, check, wait  # noqa: E402

SOCKET = "wayland-kde"
# What the session bus may start besides the accessibility bus: the portal, KDE's backend for
# it, and the permission store that the portal asks at its start.
SERVICES = ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.kde",
            "org.freedesktop.impl.portal.PermissionStore")

# Linux evdev codes of the keys the stories press, and the modifiers' Qt key bits, by the
# names of the list.
EVDEV = {"Shift": 42, "Ctrl": 29, "Alt": 56, "Win": 125}
EVDEV.update({c: n for c, n in zip("QWERTYUIOP", range(16, 26))})
EVDEV.update({c: n for c, n in zip("ASDFGHJKL", range(30, 39))})
EVDEV.update({c: n for c, n in zip("ZXCVBNM", range(44, 51))})
EVDEV.update({"F%d" % n: 58 + n for n in range(1, 11)})
QT_MODIFIER = {"Shift": 0x02000000, "Ctrl": 0x04000000, "Alt": 0x08000000, "Win": 0x10000000}


def qt_key(mods, key):
    """The combination as Qt's key code, which kglobalaccel speaks."""
    code = ord(key) if len(key) == 1 else 0x01000030 + int(key[1:]) - 1  # letters, F1...
    for m in mods:
        code |= QT_MODIFIER[m]
    return code


class Kde(Wayland):
    system = "kde"
    FLAVOUR = None  # the real portal

    def __init__(self, build, work, shots):
        super().__init__(build, work, shots)
        self.press_tool = os.path.join(build, "e2e", "kwin_press")
        if not os.access(self.press_tool, os.X_OK):
            raise SystemExit("missing %s: the build left it out (it needs plasma-wayland-protocols, wayland-scanner "
                             "and libwayland-dev)" % self.press_tool)
        self.kwin_program = shutil.which("kwin_wayland")
        if self.kwin_program is None:
            raise SystemExit("no kwin_wayland (package kwin-wayland)")
        self.kwin = None
        self.bus = None

    def session_start(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        home, runtime = os.environ["HOME"], os.environ["XDG_RUNTIME_DIR"]
        # KWin lets kwin_press type only if a desktop entry whose Exec is its path asks for it.
        apps = os.path.join(home, ".local", "share", "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "keyvane-press.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Keyvane test keys\nExec=%s\nNoDisplay=true\n"
                    "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n" % self.press_tool)
        self.install_desktop_entry()
        # kwin_wayland carries a file capability (CAP_SYS_RESOURCE) that a sandbox may refuse to
        # honour by not running it at all; a copy has none.
        kwin = os.path.join(self.work, "kwin_wayland")
        shutil.copy(self.kwin_program, kwin)
        log = open(os.path.join(self.work, "kwin.log"), "ab")
        self.kwin = self.popen([kwin, "--virtual", "--socket", SOCKET, "--width", "1024", "--height", "768"],
                               cwd=self.work, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        wait(lambda: os.path.exists(os.path.join(runtime, SOCKET)), 120, "KWin's socket")
        wait(lambda: self.has_owner("org.kde.kglobalaccel"), 60, "KWin's kglobalaccel on the bus")
        os.environ["WAYLAND_DISPLAY"] = SOCKET
        os.environ["XDG_CURRENT_DESKTOP"] = "KDE"
        # The portal and KDE's backend, started by the bus, find KWin and know the desktop;
        # KDE's backend is a Qt 5 program that aborts without a platform it can open.
        self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment", GLib.Variant("(a{ss})", ({
                          "WAYLAND_DISPLAY": SOCKET, "QT_QPA_PLATFORM": "wayland", "XDG_CURRENT_DESKTOP": "KDE"},)))
        services = os.path.join(self.work, "dbus", "services")
        for name in SERVICES:
            os.symlink("/usr/share/dbus-1/services/%s.service" % name, os.path.join(services, name + ".service"))
        self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig")
        self.a11y_start()

    def session_end(self):
        # The services the bus started end with the compositor, before the bus goes.
        self.end_bus_services(SERVICES)
        if self.kwin is not None:
            Program(self.kwin, None).kill()
            self.kwin = None

    def screenshot(self, win, name):
        """KWin's screenshots need its effects; the weston run takes the pictures."""

    # --- keys ----------------------------------------------------------------------------------

    def press_keys(self, mods, key, hold=0.2):
        """Types the combination (names of the list) as a keyboard would, held for `hold` s."""
        r = subprocess.run([self.press_tool, str(int(hold * 1000))] + [str(EVDEV[k]) for k in list(mods) + [key]],
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, "kwin_press: %s" % r.stderr.strip())

    def shortcut_of_key(self, mods, key):
        """What kglobalaccel has on that combination: (component, shortcut id), or None."""
        (found,) = self.bus_call("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "action",
                                 GLib.Variant("(i)", (qt_key(mods, key),)), "(as)")
        return (found[0], found[1]) if len(found) >= 2 else None

    def component_active(self, component):
        return self.bus_call("org.kde.kglobalaccel", "/component/" + component, "org.kde.kglobalaccel.Component",
                             "isActive", None, "(b)")[0]

    def invoke(self, component, shortcut):
        """Triggers the shortcut through kglobalaccel: a press with no release."""
        self.bus_call("org.kde.kglobalaccel", "/component/" + component, "org.kde.kglobalaccel.Component",
                      "invokeShortcut", GLib.Variant("(s)", (shortcut,)))
