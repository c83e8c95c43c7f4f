"""A variant of the Wayland backend on GNOME's own stack as Debian 12 ships it (GNOME 43), which
has no global shortcuts through the portal: the program binds through GNOME's custom shortcuts.
gnome-shell runs headless (mutter with a virtual monitor, no GPU, no X11) on a system bus of the
run's own; gsd-media-keys runs the custom shortcuts that GSettings holds in a dconf database of
the run's own (under its XDG_CONFIG_HOME), logging what it grabs. Keys are typed into the shell
through mutter's RemoteDesktop D-Bus API, over one connection for every key (a remote desktop
session ends with the connection that made it). Windows are driven through AT-SPI as on weston.

Before every story the user has a custom shortcut of their own (Terminal, <Super>t), which
must stay as it is, in its place, at every step."""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import time

from linux.wayland import Wayland

from gi.repository import Gio, GLib  # noqa: E402

from harness import Failure, Program, check, read, wait  # noqa: E402

SOCKET = "wayland-gnome"
MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
ENTRY = MEDIA_KEYS + ".custom-keybinding"
FOLDER = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
OURS = FOLDER + "keyvane-"
USER = FOLDER + "custom0/"
USER_ENTRY = {"name": "Terminal", "command": "/usr/bin/true", "binding": "<Super>t"}
OTHER = FOLDER + "other-program/"  # another program's entry, made by occupy()
# What the session bus may start besides the accessibility bus: dconf's writer.
SERVICES = ("ca.desrt.dconf",)

# Linux evdev codes of the keys the stories press, by the names of the list.
EVDEV = {"Shift": 42, "Ctrl": 29, "Alt": 56, "Win": 125}
EVDEV.update({c: n for c, n in zip("QWERTYUIOP", range(16, 26))})
EVDEV.update({c: n for c, n in zip("ASDFGHJKL", range(30, 39))})
EVDEV.update({c: n for c, n in zip("ZXCVBNM", range(44, 51))})
EVDEV.update({c: n for c, n in zip("1234567890", range(2, 12))})
EVDEV.update({"F%d" % n: 58 + n for n in range(1, 11)})
EVDEV.update({"F11": 87, "F12": 88})
MODIFIERS = {"Shift": "<Shift>", "Ctrl": "<Control>", "Alt": "<Alt>", "Win": "<Super>"}

SYSTEM_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def accelerator(mods, key):
    """The combination (names of the list) as GNOME's Settings writes it."""
    order = ("Shift", "Ctrl", "Alt", "Win")
    return "".join(MODIFIERS[m] for m in order if m in mods) + (key.lower() if len(key) == 1 else key)


class Gnome(Wayland):
    system = "gnome"
    FLAVOUR = None  # no portal stand-in: GNOME's own stack

    def __init__(self, build, work, shots):
        super().__init__(build, work, shots)
        for program in ("gnome-shell", "/usr/libexec/gsd-media-keys", "dbus-daemon", "dconf"):
            if shutil.which(program) is None:
                raise SystemExit("no %s (packages gnome-shell, gnome-settings-daemon, dbus-daemon, dconf-cli)"
                                 % program)
        self.shell = self.gsd = self.system_bus = None
        self.bus = None
        self.typing = None  # the connection that owns the remote desktop session
        self.typing_session = None
        self.shell_log = os.path.join(work, "gnome-shell.log")
        self.gsd_log = os.path.join(work, "gsd-media-keys.log")
        self.occupied = 0
        self.occupant = None

    # --- the session ---------------------------------------------------------------------------

    def shell_version(self):
        """GNOME Shell's version once it answers on the bus (it takes its name before that)."""
        try:
            (v,) = self.bus_call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                                 GLib.Variant("(ss)", ("org.gnome.Shell", "ShellVersion")), "(v)")
            return v
        except GLib.Error:
            return None

    def session_start(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        # gnome-shell wants a system bus; a private one keeps the machine's services out.
        conf, socket = os.path.join(self.work, "dbus", "system.conf"), os.path.join(self.work, "system_bus")
        with open(conf, "w") as f:
            f.write(SYSTEM_BUS % socket)
        self.system_bus = self.popen(["dbus-daemon", "--nofork", "--config-file=" + conf], cwd=self.work)
        wait(lambda: os.path.exists(socket), 60, "the private system bus")
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + socket
        services = os.path.join(self.work, "dbus", "services")
        for name in SERVICES:
            os.symlink("/usr/share/dbus-1/services/%s.service" % name, os.path.join(services, name + ".service"))
        self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig")
        self.reset_settings()
        self.shell_start()
        os.environ["WAYLAND_DISPLAY"] = SOCKET
        log = open(self.gsd_log, "ab")
        self.gsd = self.popen(["/usr/libexec/gsd-media-keys"], cwd=self.work, stdout=log, stderr=subprocess.STDOUT,
                              env={"G_MESSAGES_DEBUG": "all"})
        log.close()
        wait(lambda: self.has_owner("org.gnome.SettingsDaemon.MediaKeys"), 60, "gsd-media-keys on the bus")
        self.typing_start()
        self.install_desktop_entry()
        self.a11y_start()

    def shell_start(self):
        """gnome-shell, up and answering. Once, in a run of every stage, its start stopped after it
        had made its socket, before its JavaScript answered on the bus, and stayed so: then what it
        was doing goes to the output, and a second shell takes its place."""
        runtime = os.environ["XDG_RUNTIME_DIR"]
        for attempt in (1, 2):
            log = open(self.shell_log, "ab")
            # Without a session manager's systemd unit, gnome-shell starts only without X11.
            self.shell = self.popen(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                                     "1280x800", "--wayland-display", SOCKET], cwd=self.work, stdout=log,
                                    stderr=subprocess.STDOUT)
            log.close()
            try:
                wait(lambda: self.shell_gone() or os.path.exists(os.path.join(runtime, SOCKET)), 120,
                     "gnome-shell's Wayland socket")
                wait(lambda: self.shell_gone() or self.shell_version(), 60 * attempt,
                     "GNOME Shell to answer on the session bus")
                return
            except Failure as ex:
                print("gnome-shell, start %d: %s\n%s" % (attempt, ex, self.shell_report()),
                      file=sys.stderr, flush=True)
                Program(self.shell, None).kill()
                self.shell = None
                for leftover in (SOCKET, SOCKET + ".lock"):
                    with contextlib.suppress(FileNotFoundError):
                        os.unlink(os.path.join(runtime, leftover))
        raise Failure("gnome-shell did not start twice running (its output is above)")

    def shell_gone(self):
        """False while the shell runs; once it has ended, a failure, which ends the wait at once."""
        if self.shell.poll() is not None:
            raise Failure("gnome-shell ended with %s" % self.shell.returncode)
        return False

    def shell_report(self):
        """The end of gnome-shell's output and where each of its threads stands."""
        with open(self.shell_log, errors="replace") as f:
            text = "".join(f.readlines()[-15:])
        if shutil.which("gdb") and self.shell.poll() is None:
            try:
                r = subprocess.run(["gdb", "-batch", "-p", str(self.shell.pid), "-ex", "thread apply all bt 25"],
                                   capture_output=True, text=True, timeout=120)
                text += "\n".join(line for line in r.stdout.splitlines() if line.startswith(("#", "Thread")))
            except subprocess.TimeoutExpired:
                text += "gdb did not read the stacks in 120 s"
        return text

    def typing_start(self):
        """The remote desktop session that types every key of the run, on a connection of its own."""
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.typing = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        (self.typing_session,) = self.bus_call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                               "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)",
                                               bus=self.typing)
        self.bus_call("org.gnome.Mutter.RemoteDesktop", self.typing_session, "org.gnome.Mutter.RemoteDesktop.Session",
                      "Start", bus=self.typing)

    def session_end(self):
        if self.typing is not None:
            try:
                self.bus_call("org.gnome.Mutter.RemoteDesktop", self.typing_session,
                              "org.gnome.Mutter.RemoteDesktop.Session", "Stop", bus=self.typing)
                self.typing.close_sync(None)
            except GLib.Error:
                pass
            self.typing = None
        self.end_bus_services(SERVICES)  # what the bus started ends before the bus goes
        # gnome-shell may crash on a gentle end; its group goes at once.
        for p in (self.gsd, self.shell, self.system_bus):
            if p is not None:
                Program(p, None).kill()
        self.gsd = self.shell = self.system_bus = None

    def begin(self, name):
        super().begin(name)
        self.reset_settings()

    def screenshot(self, win, name):
        """The weston run takes the pictures."""

    # --- GNOME's settings ------------------------------------------------------------------------

    def settings(self, path=None):
        return Gio.Settings.new_with_path(ENTRY, path) if path else Gio.Settings.new(MEDIA_KEYS)

    def entry(self, path):
        s = self.settings(path)
        return {k: s.get_string(k) for k in ("name", "command", "binding")}

    def set_entry(self, path, values):
        s = self.settings(path)
        for k, v in values.items():
            s.set_string(k, v)
        Gio.Settings.sync()

    def entries(self):
        """The list of custom shortcuts (paths), as GNOME holds it now."""
        return list(self.settings().get_strv("custom-keybindings"))

    def set_entries(self, paths):
        self.settings().set_strv("custom-keybindings", paths)
        Gio.Settings.sync()

    def reset_settings(self):
        """GNOME as the user keeps it: their own entry, alone; nothing of Keyvane's or of a story's."""
        r = subprocess.run(["dconf", "reset", "-f", FOLDER], capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, "dconf reset: %s" % r.stderr)
        self.set_entry(USER, USER_ENTRY)
        self.set_entries([USER])

    def settings_value(self, schema, key):
        return Gio.Settings.new(schema).get_value(key).unpack()

    def folder(self, content=None, name="app"):
        """As on Linux, with keyvane-activate beside the program, as the downloads have it."""
        f = super().folder(content, name)
        shutil.copy2(os.path.join(os.path.dirname(self.exe), "keyvane-activate"), f.path)
        return f

    def user_entry_intact(self):
        """The user's own entry is as they made it, first in the list, listed once."""
        entries = self.entries()
        if entries[:1] != [USER] or entries.count(USER) != 1 or self.entry(USER) != USER_ENTRY:
            raise Failure("the user's own custom shortcut was touched: list %r, entry %r" % (entries, self.entry(USER)))

    def our_bindings(self):
        """The ids of Keyvane's entries, sorted: those listed, and those left in dconf with keys
        of their own."""
        self.user_entry_intact()
        listed = [p for p in self.entries() if p.startswith(OURS)]
        r = subprocess.run(["dconf", "list", FOLDER], capture_output=True, text=True, timeout=60)
        stored = [FOLDER + n for n in r.stdout.split() if n.startswith("keyvane-")]
        return sorted({p[len(OURS):].rstrip("/") for p in listed + stored})

    def settle(self, ids):
        """Waits for GNOME's settings to hold those of Keyvane's ids and no other: the program
        tells of a binding once it has written it, and dconf takes the writes in its own time (a
        press typed before they land meets the combinations of before)."""
        try:
            wait(lambda: self.our_bindings() == sorted(ids), 10, "GNOME's settings to hold %s of Keyvane's" % ids)
        except Failure as ex:
            raise Failure("%s; they hold %r" % (ex, self.our_bindings())) from None

    def occupy(self, mods, key):
        """Another program's custom shortcut on the combination, before the program starts: its
        command leaves a file of its own each time it runs."""
        self.occupied += 1
        mark = self.path("occupied-%d" % self.occupied)
        self.occupant = (mark, {"name": "Other program", "command": "/usr/bin/touch " + mark,
                                "binding": accelerator(mods, key)})
        self.set_entry(OTHER, self.occupant[1])
        self.set_entries(self.entries() + [OTHER])

    def occupied_still_works(self, mods, key):
        """The other program's entry is as it was, still listed, and a real press runs it."""
        mark, values = self.occupant
        if OTHER not in self.entries() or self.entry(OTHER) != values:
            return False
        self.press_keys(mods, key)
        try:
            wait(lambda: os.path.exists(mark), 10, "the other program's shortcut to run")
        except Failure:
            return False
        os.remove(mark)
        return True

    # --- gnome-settings-daemon -----------------------------------------------------------------

    def gsd_lines(self):
        return (read(self.gsd_log) or b"").decode("utf-8", "replace").splitlines()

    def grabbed(self):
        """Whether gsd-media-keys holds what the list of custom shortcuts says now: it has taken
        up every listed entry and let go of the others (a path it stops watching), and has had an
        answer to the grabs that followed."""
        held, change, answered = set(), -1, -1
        for i, ln in enumerate(self.gsd_lines()):
            m = re.search(r'(Setting up custom keybinding |Adding new custom key binding |Removing custom key binding '
                          r'|unwatch_fast: ")(/[^"\s]+)', ln)
            if m:
                (held.add if m.group(1).startswith(("Setting", "Adding")) else held.discard)(m.group(2))
                change = i
            elif "Grab call completed!" in ln or "Ungrab call completed!" in ln:
                answered = i
        listed = {p for p in self.entries() if any(self.entry(p)[k] for k in ("command", "binding"))}
        return held == listed and answered > change

    def press_keys(self, mods, key, hold=0.0):
        """Types the combination (names of the list) into gnome-shell, held for `hold` s, once
        gsd-media-keys has grabbed what the settings hold; gives the time the key went down."""
        self.user_entry_intact()
        wait(self.grabbed, 30, "gsd-media-keys to grab the custom shortcuts")
        codes = [EVDEV[k] for k in list(mods) + [key]]
        for c in codes:
            self.type_key(c, True)
        down = time.monotonic()
        if hold:
            time.sleep(hold)
        for c in reversed(codes):
            self.type_key(c, False)
        return down

    def type_key(self, code, down):
        self.bus_call("org.gnome.Mutter.RemoteDesktop", self.typing_session, "org.gnome.Mutter.RemoteDesktop.Session",
                      "NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, down)), bus=self.typing)

    def activate(self, folder, shortcut_id, env=None):
        """`keyvane --activate <id>` as GNOME runs it: (exit code, standard error, seconds)."""
        e = dict(os.environ)
        e.update(env or {})
        t0 = time.monotonic()
        r = subprocess.run([folder.exe, "--activate", shortcut_id], capture_output=True, text=True, timeout=30,
                           env=e, stdin=subprocess.DEVNULL)
        return r.returncode, r.stderr.strip(), time.monotonic() - t0
