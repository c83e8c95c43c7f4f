#!/usr/bin/python3
"""A desktop portal with global shortcuts, as a Wayland desktop runs one: owns
org.freedesktop.portal.Desktop on the session bus and serves, at /org/freedesktop/portal/desktop,
org.freedesktop.portal.GlobalShortcuts (requests answered by the Response signal of a Request
object, sessions, Activated and Deactivated) and org.freedesktop.host.portal.Registry.

    portal.py LOG FLAVOUR [MODE,MODE...]

FLAVOUR is the desktop it behaves as; each is modelled on that desktop's sources (the portal
frontend, flatpak/xdg-desktop-portal; the desktop's backend; the daemon that holds the keys):

  published  the interface as published (data/org.freedesktop.portal.GlobalShortcuts.xml):
             CreateSession opens a session, BindShortcuts binds once per session and answers
             what it bound, Close forgets it; a clashing session path gets an element of its own.
  kde527     Debian 12: xdg-desktop-portal 1.16.0 (src/global-shortcuts.c, src/session.c) with
             xdg-desktop-portal-kde 5.27.5 (src/globalshortcuts.cpp, src/session.cpp) and
             kglobalaccel 5.103 (src/runtime/). No Registry, so no app id: the kglobalaccel
             component is named after the session token. CreateSession registers its `shortcuts`
             option (entries without a description are skipped) and answers them; BindShortcuts
             ignores its list, opens System Settings and answers CreateSession's. A closed
             session's shortcuts stay registered, inactive, holding their keys; a key that any
             shortcut holds is not given to another. A second session on an open session's path
             fails (response 2) and takes the open one down. Signals are broadcast; holding
             the keys repeats Activated (KWin's key repeat, before Plasma 6.5).
  kde6       Plasma 6.5 (xdg-desktop-portal-kde src/globalshortcuts.cpp, kglobalacceld) behind
             xdg-desktop-portal 1.22 (desktop-portal/global-shortcuts.c, registry.c): the app id
             comes from the Registry, without it CreateSession fails (NotAllowed); CreateSession
             drops `shortcuts` and loads the app's stored shortcuts; the component is the app id,
             shared by all its sessions; BindShortcuts asks about new ids (the stand-in's user
             accepts) and replaces the session's set; closing any session deactivates the
             shared shortcuts, so closing the old one after binding the new leaves them dead.
  gnome      GNOME 50: xdg-desktop-portal-gnome (src/globalshortcuts.c), gnome-shell and mutter
             (the grabs), gnome-control-center (the stored choices), behind xdg-desktop-portal
             1.22: BindShortcuts once per session (a second answers 2), new ids shown in a dialog
             (accepted), trigger_description like "Press <Shift><Control>k"; a combination that
             another session has grabbed is never given to this one; Activated carries an
             activation_token and repeats while the keys are held (no IGNORE_AUTOREPEAT);
             Close ungrabs; timestamps in milliseconds.
  hyprland   xdg-desktop-portal-hyprland 1.3.10 (src/portals/GlobalShortcuts.cpp) behind
             xdg-desktop-portal 1.16.0, which forwards CreateSession's options: CreateSession and
             BindShortcuts register their shortcuts (the user's hyprland.conf binds the keys),
             a shortcut already registered is pointed at the newest session; trigger_description
             is ""; Close leaves the shortcuts pointing at the closed session, whose presses the
             frontend drops; signals broadcast; timestamps in seconds.

MODEs change the answers, on every flavour, and can be changed while it runs (SetModes):
  error         CreateSession fails with a D-Bus error
  refuse        BindShortcuts is declined (1, as when the user cancels; 2 on GNOME)
  refuse-later  the first BindShortcuts is granted; a later one is declined when it asks for an id
                that no binding was granted before (the user declines the desktop's confirmation,
                which GNOME and KDE Plasma 6 show for new ids only)
  silent        no Response ever comes (nor a session for a CreateSession left unanswered)
  badtype       `shortcuts` in an answer is an a{sv} rather than a(sa{sv})
  partial       the desktop leaves the last combination of a list out: not bound, not answered

The tests steer it through org.keyvane.test.PortalControl on the same object: Activate (the user
presses the keys asked for that id, and holds them), Deactivate (lets go), Invoke (Activated
with no Deactivated, as kglobalaccel's invokeShortcut sends), SetModes, and Restart (the portal
drops its name and comes back on a new connection, knowing no session; the desktop's own
daemons keep what they keep when a portal leaves the bus: KDE's shortcuts, GNOME's choices).
It writes what it is asked and does to the log file, one line each:
  portal                        it owns its name (again after a restart)
  restart                       it drops its name to restart
  register <app id>
  session <session path>        a session is made
  create <session path>\\t<id>|<preferred trigger>|<description>\\t...  CreateSession's `shortcuts`
  bind <session path>\\t<id>|<preferred trigger>|<description>\\t...    (tab-separated)
  granted <session path>\\t<id>|<trigger_description>\\t...  an answer that grants shortcuts
  dialog <id> <id>...           the desktop asked its user about new ids (and was told yes)
  settings <component>          KDE 5.27's BindShortcuts opened System Settings
  clash <session path>          a CreateSession for the path of a session that is still open
  overlap <method>              a request came while the same client's last one was unanswered
                                or its Close had not returned
  closed <session path>
"""
import os
import random
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.keyvane.test.PortalControl">
    <method name="Activate">
      <arg type="s" name="shortcut_id" direction="in"/>
      <arg type="s" name="activation_token" direction="in"/>
      <arg type="b" name="sent" direction="out"/>
    </method>
    <method name="Deactivate">
      <arg type="s" name="shortcut_id" direction="in"/>
      <arg type="b" name="sent" direction="out"/>
    </method>
    <method name="Invoke">
      <arg type="s" name="shortcut_id" direction="in"/>
      <arg type="b" name="sent" direction="out"/>
    </method>
    <method name="SetModes">
      <arg type="s" name="modes" direction="in"/>
    </method>
    <method name="Restart"/>
  </interface>
</node>"""

REQUEST_XML = """
<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response"><arg type="u" name="response"/><arg type="a{sv}" name="results"/></signal>
  </interface>
</node>"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}" name="details"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"
NODE = Gio.DBusNodeInfo.new_for_xml(XML)
REQUEST = Gio.DBusNodeInfo.new_for_xml(REQUEST_XML).interfaces[0]
SESSION = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]
ANSWER_MS = 150  # a desktop takes a moment to answer; long enough to see a client that does not wait
CLOSE_MS = 200  # the frontend closes the desktop's session before Close returns


# --- combinations ------------------------------------------------------------------------

def combination(trigger):
    """A preferred trigger ("SHIFT+CTRL+k") as the set of its modifiers and its key."""
    parts = [p for p in trigger.split("+") if p]
    if not parts:
        return None
    return frozenset(p.upper() for p in parts[:-1]), parts[-1].lower()


def qt_text(trigger):
    """The keys as Qt's native text shows them (what KDE answers): "Ctrl+Shift+K"."""
    c = combination(trigger)
    if c is None:
        return ""
    mods, key = c
    names = [n for m, n in (("CTRL", "Ctrl"), ("ALT", "Alt"), ("SHIFT", "Shift"), ("LOGO", "Meta")) if m in mods]
    return "+".join(names + [key.upper() if len(key) == 1 else key[0].upper() + key[1:]])


def gtk_text(trigger):
    """The keys as a GTK accelerator (what GNOME stores and answers): "<Shift><Control>k"."""
    mods, key = combination(trigger)
    names = [n for m, n in (("SHIFT", "<Shift>"), ("CTRL", "<Control>"), ("ALT", "<Alt>"), ("LOGO", "<Super>"))
             if m in mods]
    return "".join(names) + (key if len(key) == 1 else key[0].upper() + key[1:])


class Session:
    def __init__(self, path, owner, app_id, token):
        self.path, self.owner, self.app_id, self.token = path, owner, app_id, token
        self.ids = {}  # id -> (preferred trigger, description): what the desktop holds for it
        self.bound = False
        self.live = True
        self.grabs = {}  # GNOME: id -> the combination grabbed, or None where the grab failed


# --- the desktops ------------------------------------------------------------------------

class Published:
    name = "published"
    registry = True  # org.freedesktop.host.portal.Registry is there
    version = 1
    broadcast = False  # signals go to the session's owner only
    forwards_shortcuts = False  # the frontend hands CreateSession's `shortcuts` to the desktop
    clash = "unique"  # a session on an open session's path: "unique" path, or the frontend "breaks"
    needs_app_id = False
    repeat = None  # (delay, interval) in seconds of Activated repeated while the keys are held
    refusal = 1  # the response code of a declined binding
    binds_at = "bind"  # the request whose list the desktop binds: "bind" or "create"
    passes_tokens = True  # Activated carries the press's activation_token

    def __init__(self, log, asked):
        self.log, self.asked = log, asked

    def create(self, s, shortcuts):
        """What the desktop answers to CreateSession (beside session_handle)."""
        return {}

    def bind_error(self, s):
        """A D-Bus error for a BindShortcuts that the desktop does not take at all."""
        return "a session binds once" if s.bound else None

    def bind(self, s, shortcuts):
        """(code, [(id, description, trigger_description)]) for BindShortcuts."""
        s.bound = True
        s.ids = {i: (t, d) for i, t, d in shortcuts}
        return 0, [(i, d, t) for i, t, d in shortcuts]

    def close(self, s):
        pass

    def targets(self, ident):
        """The (session, id) pairs that a press of the keys asked for `ident` reaches."""
        return [(s, ident) for s in live_sessions() if ident in s.ids]

    def stamp(self):
        return GLib.get_monotonic_time() // 1000

    def options(self, token):
        return {"activation_token": GLib.Variant("s", token)} if token else {}

    def restart(self):
        """The desktop's side of a restart of the portal."""


class KGlobalAccel:
    """kglobalaccel's shortcuts: (component, id) -> key and whether active. A key goes to the
    first shortcut that asks for it and stays with it, active or not, until it is removed."""

    def __init__(self):
        self.shortcuts = {}

    def holder(self, key):
        return next((k for k, v in self.shortcuts.items() if key is not None and v["key"] == key), None)

    def register(self, component, ident, trigger, description):
        sc = self.shortcuts.get((component, ident))
        if sc is None:
            key = combination(trigger)
            sc = self.shortcuts[(component, ident)] = {"key": key if self.holder(key) is None else None,
                                                       "trigger": trigger, "description": description}
        sc["active"] = True
        return sc

    def stored(self, component):
        return {i: v for (c, i), v in self.shortcuts.items() if c == component}

    def set_inactive(self, component, ids):
        for i in ids:
            if (component, i) in self.shortcuts:
                self.shortcuts[(component, i)]["active"] = False

    def pressed(self, trigger):
        """The active shortcut that holds these keys: (component, id) or None."""
        k = self.holder(combination(trigger)) if trigger else None
        return k if k is not None and self.shortcuts[k]["active"] else None


KGA = KGlobalAccel()  # lives in KWin: a restart of the portal does not touch it


class Kde527(Published):
    name = "kde527"
    registry = False
    broadcast = True
    forwards_shortcuts = True
    clash = "breaks"
    repeat = (0.6, 0.04)  # KWin's default key repeat: 600 ms, then 25 a second
    binds_at = "create"
    passes_tokens = False

    @staticmethod
    def component(s):
        return s.app_id + s.token

    def listing(self, s):
        # The portal shows the keys it set on its own action, even where kglobalaccel refused them.
        out = []
        for i, (t, d) in s.ids.items():
            sc = KGA.shortcuts[(self.component(s), i)]
            out.append((i, d, qt_text(sc["trigger"] if sc["key"] is not None else t)))
        return out

    def create(self, s, shortcuts):
        for i, t, d in shortcuts or []:
            if i and d:
                KGA.register(self.component(s), i, t, d)
                s.ids[i] = (t, d)
        return {"shortcuts": self.listing(s)}

    def bind_error(self, s):
        return None

    def bind(self, s, shortcuts):
        self.log("settings " + self.component(s))
        return 0, self.listing(s)

    def close(self, s):
        KGA.set_inactive(self.component(s), s.ids)

    def targets(self, ident):
        k = KGA.pressed(self.asked.get(ident))
        if k is None:
            return []
        return [(s, k[1]) for s in live_sessions() if self.component(s) == k[0] and k[1] in s.ids]

    def stamp(self):
        return 0  # kglobalaccel's X11 time, which a Wayland session does not have

    def options(self, token):
        return {}


class Kde6(Kde527):
    name = "kde6"
    registry = True
    version = 2
    broadcast = False
    forwards_shortcuts = False
    clash = "unique"
    needs_app_id = True
    repeat = None  # kglobalacceld 6.5 reports repeats apart; the portal ignores them
    binds_at = "bind"

    @staticmethod
    def component(s):
        return s.app_id or "token_" + s.token

    def create(self, s, shortcuts):
        # The app's stored shortcuts are loaded into the new session, and registered.
        for i, sc in KGA.stored(self.component(s)).items():
            KGA.register(self.component(s), i, sc["trigger"], sc["description"])
            s.ids[i] = (sc["trigger"], sc["description"])
        return {}

    def bind(self, s, shortcuts):
        component = self.component(s)
        wanted = {}
        for i, t, d in shortcuts:
            if i and d and i not in wanted:
                wanted[i] = (t, d)
        new = [i for i in wanted if i not in KGA.stored(component)]
        if new:
            self.log("dialog " + " ".join(new))
        for i in [i for i in s.ids if i not in wanted]:
            KGA.shortcuts.pop((component, i), None)
        for i, (t, d) in wanted.items():
            KGA.register(component, i, t, d)
        s.ids = wanted
        s.bound = True
        return 0, self.listing(s)

    def listing(self, s):
        out = []
        for i, (t, d) in s.ids.items():
            sc = KGA.shortcuts[(self.component(s), i)]
            out.append((i, d, qt_text(sc["trigger"]) if sc["key"] is not None else ""))
        return out


class Gnome(Published):
    name = "gnome"
    needs_app_id = True
    repeat = (0.5, 0.03)  # GNOME's default key repeat
    refusal = 2

    def __init__(self, log, asked):
        super().__init__(log, asked)
        self.choices = {}  # app id -> {id: combination}: gnome-control-center's stored settings
        self.grabbed = {}  # combination -> session: mutter's grabs
        self.tokens = 0

    def bind_error(self, s):
        return None

    def bind(self, s, shortcuts):
        if s.bound:
            return 2, None  # "Session already has bound shortcuts"
        s.bound = True
        known = self.choices.setdefault(s.app_id, {})
        new = [i for i, t, d in shortcuts if i not in known and d]
        if new:
            self.log("dialog " + " ".join(new))
        for i, t, d in shortcuts:
            if i in new:
                known[i] = t
        out = []
        for i, t, d in shortcuts:
            if i not in known:
                continue
            keys = combination(known[i])
            holder = self.grabbed.get(keys)
            if holder is None or not holder.live:
                self.grabbed[keys] = s
                s.grabs[i] = keys
            else:
                s.grabs[i] = None  # mutter refuses a combination that is bound already
            s.ids[i] = (known[i], d)
            out.append((i, d, "Press " + gtk_text(known[i])))
        return 0, out

    def close(self, s):
        for keys in [k for k, holder in self.grabbed.items() if holder is s]:
            del self.grabbed[keys]

    def targets(self, ident):
        keys = combination(self.asked.get(ident, ""))
        holder = self.grabbed.get(keys)
        if holder is None or not holder.live:
            return []
        return [(holder, i) for i, k in holder.grabs.items() if k == keys]

    def stamp(self):
        return (GLib.get_monotonic_time() // 1000) & 0xFFFFFFFF

    def options(self, token):
        # gnome-shell makes a token for every signal it sends.
        self.tokens += 1
        return {"activation_token": GLib.Variant("s", token or "gnome-%d" % self.tokens)}

    def restart(self):
        self.grabbed.clear()  # gnome-shell lets go of the grabs of a portal that left the bus


class Hyprland(Published):
    name = "hyprland"
    registry = False
    broadcast = True
    forwards_shortcuts = True
    clash = "breaks"
    passes_tokens = False

    def __init__(self, log, asked):
        super().__init__(log, asked)
        self.keybinds = {}  # (app id, id) -> the session the compositor's shortcut sends to

    def register(self, s, shortcuts):
        for i, t, d in shortcuts:
            self.keybinds[(s.app_id, i)] = s
            s.ids[i] = (t, d)

    def create(self, s, shortcuts):
        self.register(s, shortcuts or [])
        return {}

    def bind_error(self, s):
        return None

    def bind(self, s, shortcuts):
        self.register(s, shortcuts)
        s.bound = True
        return 0, [(i, d, "") for i, t, d in shortcuts]

    def targets(self, ident):
        return [(s, i) for (app, i), s in self.keybinds.items() if i == ident and s.live]

    def stamp(self):
        return GLib.get_monotonic_time() // 1000000

    def options(self, token):
        return {}

    def restart(self):
        self.keybinds.clear()  # the portal's shortcuts go with its connection to the compositor


FLAVOURS = {c.name: c for c in (Published, Kde527, Kde6, Gnome, Hyprland)}


# --- the frontend ------------------------------------------------------------------------

class Portal:
    def __init__(self, log_path, flavour, modes):
        self.out = open(log_path, "a", buffering=1)
        self.asked = {}  # id -> the preferred trigger a client last asked for it
        self.desktop = FLAVOURS[flavour](self.log, self.asked)
        self.modes = set(modes)
        self.sessions = {}  # path -> Session, while open
        self.app_ids = {}  # sender -> app id from the Registry
        self.called = set()  # senders that made a portal call (the Registry comes first or not at all)
        self.waiting = {}  # sender -> what it waits for: a Response or Close's return
        self.held = {}  # id -> the (session, id) pairs its press reached
        self.repeats = {}  # id -> the source of its repeated Activated
        self.granted_binds = 0
        self.ever_granted = set()  # ids that a granted binding held
        self.serial = 0
        self.conn = None
        self.regs = []

    def log(self, text):
        self.out.write(text + "\n")

    # --- the bus ---

    def start(self):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.conn = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.conn.set_exit_on_close(False)
        self.regs = [self.conn.register_object(PATH, i, self.call, self.get, None) for i in NODE.interfaces]
        self.conn.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                   "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, self.owner_changed)
        (code,) = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", GLib.Variant("(su)", (NAME, 4)), GLib.VariantType("(u)"),
                                      Gio.DBusCallFlags.NONE, -1, None).unpack()
        if code != 1:
            sys.exit("portal stand-in: %s is taken" % NAME)
        self.log("portal")
        return False

    def restart(self):
        self.log("restart")
        for source in self.repeats.values():
            GLib.source_remove(source)
        self.repeats.clear()
        self.held.clear()
        for s in list(self.sessions.values()):
            s.live = False
            self.desktop.close(s)
        self.sessions.clear()
        self.app_ids.clear()
        self.called.clear()
        self.waiting.clear()
        self.desktop.restart()
        self.conn.close_sync(None)  # the name, the objects and the requests go with it
        GLib.timeout_add(500, self.start)
        return False

    def owner_changed(self, conn, sender, path, iface, signal, params):
        name, old, new = params.unpack()
        if name.startswith(":") and not new:
            # A client that leaves the bus leaves its sessions to be closed.
            for s in [s for s in self.sessions.values() if s.owner == name]:
                self.close_session(s)

    def emit(self, s, signal, ident, options):
        self.conn.emit_signal(None if self.desktop.broadcast else s.owner, PATH, IFACE, signal,
                              GLib.Variant("(osta{sv})", (s.path, ident, self.desktop.stamp(), options)))

    # --- requests ---

    def request_path(self, sender, options):
        self.serial += 1
        base = "%s/request/%s/%s" % (PATH, sender_part(sender), options.get("handle_token") or "t")
        return base if base not in self.waiting.values() else "%s/%d" % (base, self.serial)

    def check_overlap(self, sender, method):
        if sender in self.waiting:
            self.log("overlap " + method)

    def answer(self, sender, path, code, results):
        """Exports the Request object; its Response goes out a moment after the call returns."""
        if "silent" in self.modes:
            return
        self.waiting[sender] = path
        conn = self.conn

        def method(c, s, p, iface, name, params, invocation):
            invocation.return_value(None)

        reg = conn.register_object(path, REQUEST, method, None, None)

        def respond():
            if conn is self.conn:
                conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (code, results)))
                conn.unregister_object(reg)
                if self.waiting.get(sender) == path:
                    del self.waiting[sender]
            return False

        GLib.timeout_add(ANSWER_MS, respond)

    def shortcuts_value(self, session, listing):
        if "badtype" in self.modes:
            return GLib.Variant("a{sv}", {i: GLib.Variant("s", t) for i, d, t in listing})
        self.log("granted %s\t%s" % (session.path, "\t".join("%s|%s" % (i, t) for i, d, t in listing)))
        return GLib.Variant("a(sa{sv})", [(i, {"description": GLib.Variant("s", d),
                                               "trigger_description": GLib.Variant("s", t)}) for i, d, t in listing])

    def trimmed(self, shortcuts):
        return shortcuts[:-1] if "partial" in self.modes else shortcuts

    def close_session(self, s, notify=False):
        if self.sessions.get(s.path) is not s:
            return
        del self.sessions[s.path]
        s.live = False
        self.desktop.close(s)
        self.conn.unregister_object(s.reg)
        self.log("closed %s" % s.path)
        if notify:
            self.conn.emit_signal(s.owner, s.path, "org.freedesktop.portal.Session", "Closed",
                                  GLib.Variant("(a{sv})", ({},)))

    def create_session(self, sender, params, invocation):
        if "error" in self.modes:
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", "the stand-in fails on purpose")
            return
        raw = params.get_child_value(0)
        options = raw.unpack()
        token = options.get("session_handle_token")
        if not token:
            invocation.return_dbus_error("org.freedesktop.portal.Error.InvalidArgument", "Missing token")
            return
        app_id = self.app_ids.get(sender, "")
        if self.desktop.needs_app_id and not app_id:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotAllowed", "An app id is required")
            return
        self.check_overlap(sender, "CreateSession")
        path = "%s/session/%s/%s" % (PATH, sender_part(sender), token)
        request = self.request_path(sender, options)
        value = raw.lookup_value("shortcuts", None)
        shortcuts = None
        if value is not None and value.get_type_string() == "a(sa{sv})":
            shortcuts = entries(value.unpack())
            for i, t, d in shortcuts:
                self.asked[i] = t
        invocation.return_value(GLib.Variant("(o)", (request,)))
        if "silent" in self.modes:
            return
        if path in self.sessions:
            self.log("clash %s" % path)
            if self.desktop.clash == "breaks":
                # The frontend closes the failed new session, and with it the open one's path.
                self.close_session(self.sessions[path], notify=True)
                self.answer(sender, request, 2, {"session_handle": GLib.Variant("s", path)})
                return
            path += "/r%d" % random.randrange(1 << 30)
        s = Session(path, sender, app_id, token)

        def session_method(c, snd, p, i, name, prm, inv):
            if name != "Close":
                inv.return_value(None)
                return
            self.close_session(s)
            # Close returns once the desktop has closed its side.
            self.waiting[snd] = "close"

            def done():
                if self.waiting.get(snd) == "close":
                    del self.waiting[snd]
                inv.return_value(None)
                return False

            GLib.timeout_add(CLOSE_MS, done)

        s.reg = self.conn.register_object(path, SESSION, session_method, lambda *a: GLib.Variant("u", 1), None)
        self.sessions[path] = s
        self.log("session %s" % path)
        if shortcuts is not None:
            self.log("create %s\t%s" % (path, "\t".join("%s|%s|%s" % e for e in shortcuts)))
        given = self.trimmed(shortcuts) if self.desktop.forwards_shortcuts and shortcuts is not None else None
        results = {}
        for key, value in self.desktop.create(s, given).items():
            results[key] = self.shortcuts_value(s, value) if key == "shortcuts" else value
        results["session_handle"] = GLib.Variant("s", path)
        self.answer(sender, request, 0, results)

    def bind_shortcuts(self, sender, params, invocation):
        path, shortcuts, _parent, options = params.unpack()
        s = self.sessions.get(path)
        if s is None or s.owner != sender:
            invocation.return_dbus_error("org.freedesktop.portal.Error.AccessDenied", "Invalid session")
            return
        error = self.desktop.bind_error(s)
        if error:
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", error)
            return
        self.check_overlap(sender, "BindShortcuts")
        shortcuts = entries(shortcuts)
        for i, t, d in shortcuts:
            self.asked[i] = t
        self.log("bind %s\t%s" % (path, "\t".join("%s|%s|%s" % e for e in shortcuts)))
        request = self.request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        if "silent" in self.modes:
            return
        new_ids = any(i not in self.ever_granted for i, _, _ in shortcuts)
        if "refuse" in self.modes or ("refuse-later" in self.modes and self.granted_binds > 0 and new_ids):
            self.answer(sender, request, self.desktop.refusal, {})
            return
        code, listing = self.desktop.bind(s, self.trimmed(shortcuts))
        if code != 0:
            self.answer(sender, request, code, {})
            return
        self.granted_binds += 1
        self.ever_granted.update(i for i, _, _ in shortcuts)
        self.answer(sender, request, 0, {"shortcuts": self.shortcuts_value(s, listing)})

    def call(self, conn, sender, path, iface, name, params, invocation):
        if iface == "org.freedesktop.host.portal.Registry":
            return self.register(sender, params.unpack()[0], invocation)
        if iface == "org.keyvane.test.PortalControl":
            return self.control(name, params.unpack(), invocation)
        self.called.add(sender)
        if name == "CreateSession":
            self.create_session(sender, params, invocation)
        elif name == "BindShortcuts":
            self.bind_shortcuts(sender, params, invocation)
        elif name == "ListShortcuts":
            s = self.sessions.get(params.unpack()[0])
            if s is None or s.owner != sender:
                invocation.return_dbus_error("org.freedesktop.portal.Error.AccessDenied", "Invalid session")
                return
            request = self.request_path(sender, params.unpack()[1])
            invocation.return_value(GLib.Variant("(o)", (request,)))
            listing = [(i, d, t) for i, (t, d) in s.ids.items()]
            self.answer(sender, request, 0, {"shortcuts": GLib.Variant("a(sa{sv})", [
                (i, {"description": GLib.Variant("s", d), "trigger_description": GLib.Variant("s", t)})
                for i, d, t in listing])})
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", name)

    def register(self, sender, app_id, invocation):
        self.log("register %s" % app_id)
        if not self.desktop.registry:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod",
                                         "No such interface 'org.freedesktop.host.portal.Registry'")
        elif sender in self.called or sender in self.app_ids:
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                         "Connection already associated with an application ID")
        elif not desktop_entry(app_id):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "App info not found for '%s'" % app_id)
        else:
            self.app_ids[sender] = app_id
            invocation.return_value(None)

    def get(self, conn, sender, path, iface, name):
        self.called.add(sender)
        return GLib.Variant("u", self.desktop.version if iface == IFACE else 1)

    # --- the tests' control ---

    def send(self, pairs, signal, options):
        for s, ident in pairs:
            if s.live:
                self.emit(s, signal, ident, options)

    def control(self, name, args, invocation):
        if name == "SetModes":
            self.modes = set(m for m in args[0].split(",") if m)
            invocation.return_value(None)
        elif name == "Restart":
            invocation.return_value(None)
            GLib.timeout_add(50, self.restart)
        elif name in ("Activate", "Invoke"):
            ident = args[0]
            pairs = self.desktop.targets(ident)
            self.send(pairs, "Activated", self.desktop.options(args[1] if name == "Activate" else ""))
            if name == "Activate" and pairs:
                self.hold(ident, pairs)
            invocation.return_value(GLib.Variant("(b)", (bool(pairs),)))
        elif name == "Deactivate":
            ident = args[0]
            if ident in self.repeats:
                GLib.source_remove(self.repeats.pop(ident))
            pairs = self.held.pop(ident, None) or self.desktop.targets(ident)
            self.send(pairs, "Deactivated", {})
            invocation.return_value(GLib.Variant("(b)", (bool(pairs),)))

    def hold(self, ident, pairs):
        """Keys held down: Activated again at the desktop's key repeat, until Deactivate."""
        self.held[ident] = pairs
        if self.desktop.repeat is None or ident in self.repeats:
            return
        delay, interval = self.desktop.repeat

        def again():
            self.send(pairs, "Activated", self.desktop.options(""))
            return True

        def first():
            again()
            self.repeats[ident] = GLib.timeout_add(int(interval * 1000), again)
            return False

        self.repeats[ident] = GLib.timeout_add(int(delay * 1000), first)


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


def entries(shortcuts):
    """(id, preferred trigger, description) of each entry of an a(sa{sv})."""
    return [(i, p.get("preferred_trigger", ""), p.get("description", "")) for i, p in shortcuts]


def live_sessions():
    return [s for s in PORTAL.sessions.values() if s.live]


def desktop_entry(app_id):
    """Whether a desktop entry of that name is installed, as the Registry requires."""
    home = os.environ.get("XDG_DATA_HOME") or os.path.join(os.environ.get("HOME", "/"), ".local/share")
    dirs = [home] + (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":")
    return any(os.path.isfile(os.path.join(d, "applications", app_id + ".desktop")) for d in dirs if d)


if __name__ == "__main__":
    flavour = sys.argv[2] if len(sys.argv) > 2 else "published"
    if flavour not in FLAVOURS:
        sys.exit("portal stand-in: no flavour %r (%s)" % (flavour, ", ".join(FLAVOURS)))
    PORTAL = Portal(sys.argv[1], flavour, (sys.argv[3] if len(sys.argv) > 3 else "").split(","))
    PORTAL.start()
    GLib.MainLoop().run()
