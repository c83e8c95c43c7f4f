#!/usr/bin/python3
"""A StatusNotifierWatcher with a host, as a D-Bus tray (KDE Plasma, GNOME's AppIndicator
extension) runs one: owns org.kde.StatusNotifierWatcher on the session bus, says that a host
is registered, and accepts items. Prints "watcher" once it owns the name, then one line
"item <sender> <service>" per registration, to the file named by its argument.

With --stuck, a watcher that has hung as a hostile or broken one may: it owns the name,
answers no call at all (not even one that asks what it offers), and says once a second that
a host registered, which makes every client that follows the tray ask it again."""
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>"""

log = open(sys.argv[1], "a", buffering=1)
stuck = "--stuck" in sys.argv[2:]
items = []
unanswered = []  # the calls a stuck watcher holds: never answered, never freed


def call(conn, sender, path, iface, name, params, invocation):
    if name == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        items.append(service)
        log.write("item %s %s\n" % (sender, service))
        conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
    invocation.return_value(None)


def get(conn, sender, path, iface, name):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0)}[name]


def swallow(conn, message, incoming):
    """Takes every call addressed to this watcher off the connection before GLib can answer it."""
    if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
        unanswered.append(message)
        return None
    return message


def signal_host(conn):
    conn.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                     "StatusNotifierHostRegistered", None)
    return True


def bus_acquired(conn, name):
    if stuck:
        conn.add_filter(swallow)
        GLib.timeout_add_seconds(1, signal_host, conn)
    else:
        conn.register_object("/StatusNotifierWatcher", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, get,
                             None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda conn, name: log.write("watcher\n"), lambda conn, name: sys.exit(1))
GLib.MainLoop().run()
