#!/usr/bin/python3
"""A small client of the desktop portal's global shortcuts that binds the way Keyvane does:
Register first, one session token for the run ("keyvane"), the list both in CreateSession's
`shortcuts` option and, unless CreateSession already bound it, in BindShortcuts; a change
closes the old session (awaited) before it creates the new one. It finds out what a desktop,
real or the stand-in, does without the program in the way:

  kde_proof       on KWin with the real portal (the kde backend's kde_stack story, or by hand:
                  portal_client.py kde-proof PATH/TO/kwin_press on such a session bus): binds
                  Shift+Ctrl+K, types it through fake input, rebinds to Shift+Alt+Ctrl+K (the old
                  combination must go quiet), invokes the shortcut through kglobalaccel; timings.
  stand_in_check  against the stand-in (linux/portal.py) of one flavour (the wayland_stand_in
                  story): the same for the stand-in's keys, and what the flavour does to a client
                  that binds otherwise.
"""
import subprocess
import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"
APP_ID = "org.example.keyvane"
TOKEN = "keyvane"

# Linux evdev codes of the keys that the proof types.
EVDEV = {"Shift": 42, "Ctrl": 29, "Alt": 56, "Win": 125, "K": 37}
SHIFT_CTRL_K = ("shift-ctrl-k", "SHIFT+CTRL+k", "Probe")
SHIFT_ALT_CTRL_K = ("shift-alt-ctrl-k", "SHIFT+ALT+CTRL+k", "Probe")


def pump(cond, timeout):
    """Runs the default main context until cond() is true or the time is up; gives cond()."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + timeout
    while not cond() and time.monotonic() < end:
        if not ctx.iteration(False):
            time.sleep(0.005)
    return cond()


class Failed(Exception):
    pass


class Client:
    """One connection to the bus, as one program has."""

    def __init__(self, timeout=25, token=TOKEN):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.bus.set_exit_on_close(False)
        self.timeout, self.token = timeout, token
        self.serial = 0
        self.sessions = []  # every session opened on this connection
        self.session = None
        self.signals = []  # (monotonic time, "Activated"/"Deactivated", session, id, options)
        for name in ("Activated", "Deactivated"):
            self.bus.signal_subscribe(SERVICE, IFACE, name, PATH, None, Gio.DBusSignalFlags.NONE, self._signal)

    def _signal(self, conn, sender, path, iface, name, params):
        session, ident, _stamp, options = params.unpack()
        if session in self.sessions:
            self.signals.append((time.monotonic(), name, session, ident, options))

    def call(self, iface, method, args, reply=None, path=PATH):
        value = self.bus.call_sync(SERVICE, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                                   Gio.DBusCallFlags.NONE, self.timeout * 1000, None)
        return value.unpack() if reply else None

    def register(self):
        try:
            self.call("org.freedesktop.host.portal.Registry", "Register", GLib.Variant("(sa{sv})", (APP_ID, {})))
            return True
        except GLib.Error:
            return False  # a portal without the registry

    def version(self):
        return self.call("org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (IFACE, "version")), "(v)")[0]

    def request(self, method, args, token):
        """Sends a request and waits for its Response: (code, results), or None on time-out."""
        sender = self.bus.get_unique_name()[1:].replace(".", "_")
        handle = ["%s/request/%s/%s" % (PATH, sender, token)]
        got = []
        sub = self.bus.signal_subscribe(SERVICE, "org.freedesktop.portal.Request", "Response", None, None,
                                        Gio.DBusSignalFlags.NONE,
                                        lambda c, s, p, i, n, prm: p == handle[0] and got.append(prm.unpack()))
        try:
            (handle[0],) = self.call(IFACE, method, args, "(o)")
            pump(lambda: got, self.timeout)
        finally:
            self.bus.signal_unsubscribe(sub)
        return got[0] if got else None

    @staticmethod
    def entries(combos):
        return [(ident, {"description": GLib.Variant("s", desc), "preferred_trigger": GLib.Variant("s", trig)})
                for ident, trig, desc in combos]

    def create(self, combos):
        self.serial += 1
        token = "keyvane_c%d" % self.serial
        answer = self.request("CreateSession", GLib.Variant("(a{sv})", ({
            "handle_token": GLib.Variant("s", token), "session_handle_token": GLib.Variant("s", self.token),
            "shortcuts": GLib.Variant("a(sa{sv})", self.entries(combos))},)), token)
        if answer is None or answer[0] != 0:
            raise Failed("CreateSession answered %r" % (answer,))
        self.session = answer[1]["session_handle"]
        self.sessions.append(self.session)
        return answer[1]

    def bind_only(self, combos):
        """BindShortcuts on the current session: (code, results)."""
        self.serial += 1
        token = "keyvane_b%d" % self.serial
        answer = self.request("BindShortcuts", GLib.Variant("(oa(sa{sv})sa{sv})", (
            self.session, self.entries(combos), "", {"handle_token": GLib.Variant("s", token)})), token)
        if answer is None:
            raise Failed("BindShortcuts was not answered")
        return answer

    def bind(self, combos):
        """Opens the session and binds; gives (ids granted, where: "create" or "bind")."""
        results = self.create(combos)
        if "shortcuts" in results:
            return [s[0] for s in results["shortcuts"]], "create"
        code, results = self.bind_only(combos)
        if code != 0:
            raise Failed("BindShortcuts answered %d" % code)
        return [s[0] for s in results.get("shortcuts", [])] or [c[0] for c in combos], "bind"

    def close(self):
        if self.session:
            try:
                self.call("org.freedesktop.portal.Session", "Close", None, path=self.session)
            except GLib.Error:
                pass
            self.session = None

    def rebind(self, combos):
        self.close()
        return self.bind(combos)

    def got(self, name, ident, since, timeout):
        """When the signal came for that id after `since`, or None."""
        found = lambda: [s for s in self.signals if s[0] >= since and s[1] == name and s[3] == ident]  # noqa: E731
        pump(found, timeout)
        hits = found()
        return hits[0][0] if hits else None

    def disconnect(self):
        self.bus.close_sync(None)


def expect(cond, what):
    if not cond:
        raise Failed(what)


# --- the real KDE stack ------------------------------------------------------------------

def kglobalaccel(bus, path, iface, method, args=None, reply=None):
    value = bus.call_sync("org.kde.kglobalaccel", path, iface, method, args, GLib.VariantType(reply) if reply else None,
                          Gio.DBusCallFlags.NONE, 10000, None)
    return value.unpack() if reply else None


def kde_proof(press_tool, say=print):
    """Binds, types, rebinds and invokes on KWin with the real portal; says what happened and
    gives whether it all went as it should."""
    c = Client()
    try:
        def press(*keys):
            """Holds the keys for 150 ms; gives when the presser started. Signals are taken in
            while it runs, so that their times are when they came."""
            t = time.monotonic()
            tool = subprocess.Popen([press_tool, "150"] + [str(EVDEV[k]) for k in keys])
            pump(lambda: tool.poll() is not None, 30)
            expect(tool.wait(timeout=30) == 0, "the presser failed")
            return t

        t0 = time.monotonic()
        registered = c.register()
        version = c.version()
        granted, where = c.bind([SHIFT_CTRL_K])
        say("registry %s, version %d; %r bound at %s %.2f s after the first call (the portal and its "
            "backend started on the way)" % ("answered" if registered else "absent", version, granted, where,
                                              time.monotonic() - t0))
        expect(granted == [SHIFT_CTRL_K[0]], "not bound")
        t = press("Shift", "Ctrl", "K")
        down, up = c.got("Activated", SHIFT_CTRL_K[0], t, 10), c.got("Deactivated", SHIFT_CTRL_K[0], t, 10)
        say("Shift+Ctrl+K typed: Activated after %s, Deactivated after %s (held 150 ms)" % (
            "%.3f s" % (down - t) if down else "nothing", "%.3f s" % (up - t) if up else "nothing"))
        expect(down and up, "the typed keys did not come as Activated and Deactivated")

        t = time.monotonic()
        granted, where = c.rebind([SHIFT_ALT_CTRL_K])
        say("rebound (Close, then CreateSession) to %r at %s in %.2f s" % (granted, where, time.monotonic() - t))
        expect(granted == [SHIFT_ALT_CTRL_K[0]], "not bound")
        t = press("Shift", "Alt", "Ctrl", "K")
        down = c.got("Activated", SHIFT_ALT_CTRL_K[0], t, 10)
        say("Shift+Alt+Ctrl+K typed: Activated after %s" % ("%.3f s" % (down - t) if down else "nothing"))
        expect(down, "the new combination did not come")
        t = press("Shift", "Ctrl", "K")
        stale = c.got("Activated", SHIFT_CTRL_K[0], t, 3)
        say("Shift+Ctrl+K typed after the rebind: %s" % ("Activated" if stale else "nothing"))
        expect(not stale, "the old combination still came")

        component = "/component/" + TOKEN
        names = kglobalaccel(c.bus, component, "org.kde.kglobalaccel.Component", "shortcutNames", None, "(as)")[0]
        say("kglobalaccel's component %s holds %s" % (component, ", ".join(names)))
        t = time.monotonic()
        kglobalaccel(c.bus, component, "org.kde.kglobalaccel.Component", "invokeShortcut",
                     GLib.Variant("(s)", (SHIFT_ALT_CTRL_K[0],)))
        down, up = c.got("Activated", SHIFT_ALT_CTRL_K[0], t, 10), c.got("Deactivated", SHIFT_ALT_CTRL_K[0], t, 3)
        say("invokeShortcut: Activated %s, Deactivated %s" % ("after %.3f s" % (down - t) if down else "never",
                                                              "after %.3f s" % (up - t) if up else "never"))
        expect(down and not up, "an invoked shortcut should come as Activated alone")
        return True
    except (Failed, GLib.Error) as ex:
        say("FAILED: %s" % ex)
        return False
    finally:
        c.close()
        c.disconnect()


# --- the stand-in ------------------------------------------------------------------------

def stand_in_check(flavour, portal, say=print):
    """The contract's way against the stand-in `portal` (wayland.Portal) of that flavour, then
    what the flavour does to a client that binds otherwise. Raises Failed."""
    c = Client(timeout=10)
    others = []
    try:
        def reaches(client, combo):
            """Whether a press of the combination comes to the client, its release too."""
            t = time.monotonic()
            sent = portal.activate(combo[0])
            came = client.got("Activated", combo[0], t, 2)
            portal.deactivate(combo[0])
            expect(not came or client.got("Deactivated", combo[0], t, 2), "a release did not come")
            return bool(sent and came)

        registered = c.register()
        expect(registered == (flavour not in ("kde527", "hyprland")), "the Registry answered %s" % registered)
        granted, where = c.bind([SHIFT_CTRL_K])
        expect(granted == [SHIFT_CTRL_K[0]] and where == ("create" if flavour == "kde527" else "bind"),
               "bound %r at %s" % (granted, where))
        expect(reaches(c, SHIFT_CTRL_K), "a press did not come")
        t = time.monotonic()
        portal.invoke(SHIFT_CTRL_K[0])
        expect(c.got("Activated", SHIFT_CTRL_K[0], t, 2) and not c.got("Deactivated", SHIFT_CTRL_K[0], t, 0.5),
               "Invoke is not an Activated alone")
        granted, where = c.rebind([SHIFT_ALT_CTRL_K, SHIFT_CTRL_K[:2] + ("",)])
        expect(reaches(c, SHIFT_ALT_CTRL_K), "the rebound combination did not come")
        # KDE skips a shortcut without a description.
        expect(reaches(c, SHIFT_CTRL_K) == (flavour not in ("kde527", "kde6")),
               "a shortcut without a description: %r" % granted)
        say("%s: bound at %s, pressed, invoked, rebound" % (flavour, where))

        if flavour == "published":
            code = None
            try:
                code = c.bind_only([SHIFT_ALT_CTRL_K])[0]
            except GLib.Error:
                pass
            expect(code is None, "a second BindShortcuts in one session was taken")
            say("published: a second BindShortcuts in a session is refused")
        elif flavour == "kde527":
            c.close()
            other = Client(timeout=10, token="other")
            others.append(other)
            granted, where = other.bind([SHIFT_ALT_CTRL_K])
            expect(granted == [SHIFT_ALT_CTRL_K[0]] and not reaches(other, SHIFT_ALT_CTRL_K),
                   "a session of another token got the keys that a closed one holds")
            code, results = other.bind_only([SHIFT_CTRL_K])
            expect(code == 0 and [s[0] for s in results["shortcuts"]] == [SHIFT_ALT_CTRL_K[0]],
                   "BindShortcuts did not answer CreateSession's list")
            say("kde527: another token gets no keys (a closed session keeps them); BindShortcuts ignores its list")
        elif flavour == "kde6":
            old = c.session
            c.create([SHIFT_ALT_CTRL_K])
            code, _ = c.bind_only([SHIFT_ALT_CTRL_K])
            expect(code == 0 and c.session != old and reaches(c, SHIFT_ALT_CTRL_K), "the second session was not bound")
            c.call("org.freedesktop.portal.Session", "Close", None, path=old)
            expect(not reaches(c, SHIFT_ALT_CTRL_K), "closing the old session left the new one's shortcuts alive")
            say("kde6: closing the old session after binding the new one leaves the shortcuts dead")
        elif flavour == "gnome":
            code, _ = c.bind_only([SHIFT_ALT_CTRL_K])
            expect(code == 2, "a second BindShortcuts answered %d" % code)
            second = Client(timeout=10)
            others.append(second)
            second.register()
            second.bind([SHIFT_ALT_CTRL_K])
            expect(reaches(c, SHIFT_ALT_CTRL_K) and not reaches(second, SHIFT_ALT_CTRL_K), "the grab moved")
            c.close()
            expect(not reaches(second, SHIFT_ALT_CTRL_K), "a session made while another held the keys got them")
            say("gnome: one BindShortcuts a session; a session made while another holds the keys never gets them")
        elif flavour == "hyprland":
            second = Client(timeout=10)
            others.append(second)
            second.bind([SHIFT_ALT_CTRL_K])
            expect(reaches(second, SHIFT_ALT_CTRL_K) and not reaches(c, SHIFT_ALT_CTRL_K), "the newest Bind lost")
            second.close()
            expect(not reaches(c, SHIFT_ALT_CTRL_K) and not reaches(second, SHIFT_ALT_CTRL_K),
                   "a closed session's shortcut reached someone")
            say("hyprland: the newest Bind wins; a closed session's shortcuts reach nobody")

        c.close()
        c.bind([SHIFT_CTRL_K])
        portal.restart()
        expect(not reaches(c, SHIFT_CTRL_K), "a session outlived the portal")
        c.register()
        c.bind([SHIFT_CTRL_K])
        expect(reaches(c, SHIFT_CTRL_K), "binding again after the restart failed")
        say("%s: the restarted portal knows no session; binding again works" % flavour)
    finally:
        for client in [c] + others:
            client.close()
            client.disconnect()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "kde-proof":
        sys.exit(0 if kde_proof(sys.argv[2]) else 1)
    sys.exit(__doc__)
