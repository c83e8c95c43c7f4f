#!/usr/bin/python3
"""A desktop portal with global shortcuts, as a Wayland desktop runs one: owns
org.freedesktop.portal.Desktop on the session bus and serves, at /org/freedesktop/portal/desktop,
org.freedesktop.portal.GlobalShortcuts as its published interface describes it (requests
answered by the Response signal of a Request object, sessions that bind once, Activated and
Deactivated) and org.freedesktop.host.portal.Registry.

The tests steer it through org.keyvane.test.PortalControl on the same object: Activate and
Deactivate send those signals for a bound shortcut of a live session. It writes what it is
asked to the log file named by its first argument, one line each:
  portal                        once it owns its name
  register <app id>
  session <session path>
  bind <session path>\t<id>|<preferred trigger>|<description>\t...  (tab-separated)
  closed <session path>

Its second argument chooses a behaviour: "ok", "error" (CreateSession fails with a D-Bus
error), "refuse" (BindShortcuts answers with response 1, as when the user declines),
"refuse-later" (the first BindShortcuts succeeds, every later one is declined).
"""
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

PATH = "/org/freedesktop/portal/desktop"
log = open(sys.argv[1], "a", buffering=1)
MODE = sys.argv[2] if len(sys.argv) > 2 else "ok"
NODE = Gio.DBusNodeInfo.new_for_xml(XML)
REQUEST = Gio.DBusNodeInfo.new_for_xml(REQUEST_XML).interfaces[0]
SESSION = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]

sessions = {}  # path -> {"owner": unique name, "bound": None or {id: trigger}, "reg": registration id}
serial = [0]
binds = [0]  # bindings granted


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


def token(options, key):
    serial[0] += 1
    return options.get(key, "t%d" % serial[0])


def answer_later(conn, sender, path, code, results):
    """Exports the Request object, then sends its Response once the call has returned."""
    def method(c, s, p, iface, name, params, invocation):
        invocation.return_value(None)

    reg = conn.register_object(path, REQUEST, method, None, None)

    def respond():
        conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                         GLib.Variant("(ua{sv})", (code, results)))
        conn.unregister_object(reg)
        return False

    GLib.idle_add(respond)


def close_session(conn, path):
    s = sessions.pop(path, None)
    if s is not None:
        conn.unregister_object(s["reg"])
        log.write("closed %s\n" % path)


def shortcut_list(bound):
    return [(i, {"description": GLib.Variant("s", d), "trigger_description": GLib.Variant("s", t)})
            for i, (t, d) in bound.items()]


def call(conn, sender, path, iface, name, params, invocation):
    args = params.unpack()
    if iface == "org.freedesktop.host.portal.Registry":
        log.write("register %s\n" % args[0])
        invocation.return_value(None)
    elif name == "CreateSession":
        if MODE == "error":
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", "the stand-in fails on purpose")
            return
        options = args[0]
        request = "%s/request/%s/%s" % (PATH, sender_part(sender), token(options, "handle_token"))
        session = "%s/session/%s/%s" % (PATH, sender_part(sender), token(options, "session_handle_token"))

        def session_method(c, s, p, i, n, prm, inv):
            inv.return_value(None)
            if n == "Close":
                close_session(c, p)

        reg = conn.register_object(session, SESSION, session_method, None, None)
        sessions[session] = {"owner": sender, "bound": None, "reg": reg}
        log.write("session %s\n" % session)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        answer_later(conn, sender, request, 0, {"session_handle": GLib.Variant("s", session)})
    elif name in ("BindShortcuts", "ListShortcuts"):
        session, options = args[0], args[-1]
        s = sessions.get(session)
        if s is None or s["owner"] != sender:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such session")
            return
        if name == "BindShortcuts" and s["bound"] is not None:
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", "a session binds once")
            return
        request = "%s/request/%s/%s" % (PATH, sender_part(sender), token(options, "handle_token"))
        invocation.return_value(GLib.Variant("(o)", (request,)))
        if name == "ListShortcuts":
            answer_later(conn, sender, request, 0, {"shortcuts": GLib.Variant("a(sa{sv})", shortcut_list(s["bound"] or {}))})
            return
        shortcuts = args[1]
        log.write("bind %s\t%s\n" % (session, "\t".join(
            "%s|%s|%s" % (i, p.get("preferred_trigger", ""), p.get("description", "")) for i, p in shortcuts)))
        if MODE == "refuse" or (MODE == "refuse-later" and binds[0] > 0):
            answer_later(conn, sender, request, 1, {})
            return
        binds[0] += 1
        s["bound"] = {i: (p.get("preferred_trigger", ""), p.get("description", "")) for i, p in shortcuts}
        answer_later(conn, sender, request, 0, {"shortcuts": GLib.Variant("a(sa{sv})", shortcut_list(s["bound"]))})
    elif name in ("Activate", "Deactivate"):
        sent = False
        for session, s in sessions.items():
            if s["bound"] and args[0] in s["bound"]:
                options = {"activation_token": GLib.Variant("s", args[1])} if name == "Activate" and args[1] else {}
                conn.emit_signal(s["owner"], PATH, "org.freedesktop.portal.GlobalShortcuts", name + "d",
                                 GLib.Variant("(osta{sv})", (session, args[0], GLib.get_monotonic_time() // 1000,
                                                             options)))
                sent = True
        invocation.return_value(GLib.Variant("(b)", (sent,)))
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", name)


def get(conn, sender, path, iface, name):
    return GLib.Variant("u", 1)


def bus_acquired(conn, name):
    for interface in NODE.interfaces:
        conn.register_object(PATH, interface, call, get, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda conn, name: log.write("portal\n"), lambda conn, name: sys.exit(1))
GLib.MainLoop().run()
