"""The stories of the Linux program in Wayland mode, its keys from the desktop portal (the
stand-in linux/portal.py), and their table; the driver runs it after the stories of
scenarios.py, whose helpers these share."""
import time

from harness import check, wait
from listfile import line, listfile
from scenarios import MAIN, Scenario, asleep, ok_then_main, settled_launches


def wayland_portal(b):
    """Each combination bound once, named by its rows; a held activation launches its rows, a
    short one its row once; the activation token reaches the started program only."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "alpha beta", "Normal"),
                          line("Twin", f.probe, "K", ("Shift", "Ctrl"), "twin", "Maximized"),
                          line("Solo", f.probe, "F5", ("Alt",), "solo", "Normal"),
                          line("Broken", f.probe, "B", (), "broken", "Normal", flags=["x", "0", "0", "0"])))
    with b.portal() as portal, b.notifier_host() as tray:
        p = b.start(f, "x")
        main = b.window(p, MAIN)
        wait(lambda: portal.binds(), 60, "the program to bind its shortcuts")
        tip = tray.tooltip(tray.item())
        check(tip[0].split("\n") == ["Keyvane", "Wayland mode: shortcuts through the desktop portal"],
              "the tray's tooltip is %r" % (tip,))
        (session, shortcuts), = portal.binds()
        check(sorted(shortcuts) == [("alt-f5", "ALT+F5", "Solo"), ("shift-ctrl-k", "SHIFT+CTRL+k", "Probe, Twin")],
              "bound %r" % shortcuts)
        check(portal.lines("register") == ["org.example.keyvane"], "registered %r" % portal.lines("register"))
        # The mode, and each binding with the keys that the desktop gave it.
        wait(lambda: "shift-ctrl-k: SHIFT+CTRL+k" in b.output(f), 30, "the bindings told on the output")
        check("Wayland mode" in b.output(f), "the start says %r" % b.output(f))
        # The row left out of the binding is reported by the tick as on every system.
        box = b.window(p, "keyvane")
        check(b.texts(box) == ["'x' is not a valid boolean value."], "the tick's box says %r" % b.texts(box))

        # Held until both rows have launched: the first gets the token, the second none.
        check(portal.activate("shift-ctrl-k", "token-1"), "the stand-in sent no activation")
        wait(lambda: len(b.launches(f)) >= 2, 30, "both rows of the combination to launch")
        portal.deactivate("shift-ctrl-k")
        n = settled_launches(b, f)
        got = b.launches(f)
        check([g.args for g in got[:2]] == [["alpha", "beta"], ["twin"]], "launched %r" % got)
        check(got[0].head["token"] == "token-1" and all(g.head["token"] == "-" for g in got[1:]),
              "activation tokens %r" % [g.head["token"] for g in got])

        # A press quicker than a tick: once.
        portal.activate("alt-f5")
        portal.deactivate("alt-f5")
        wait(lambda: len(b.launches(f)) > n, 30, "the short press to launch")
        check(settled_launches(b, f) == n + 1, "a short press launched %d times" % (settled_launches(b, f) - n))
        check(b.launches(f)[-1].args == ["solo"], "launched %r" % b.launches(f)[-1])
        check(p.alive(), "the program ended")


def wayland_rebind(b):
    """An edit in the editor binds the new combination in a new session and closes the old."""
    f = b.folder()
    notes = line("Notes", "/usr/bin/xdg-open", "F2", ("Win",), "notes.txt", "Maximized")
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "first", "Normal"), notes))
    with b.portal() as portal:
        p = b.start(f, "x")
        main = b.window(p, MAIN)
        wait(lambda: portal.binds(), 60, "the program to bind its shortcuts")
        old = portal.binds()[0][0]
        b.screenshot(main, "wayland-main")
        wait(lambda: b.enabled(main, "Edit..."), 10, "Edit... enabled by the row")
        b.press(main, "Edit...")
        ed = b.window(p, "Add shortcut")
        b.toggle(ed, "Alt")
        wait(lambda: b.checked(ed, "Alt"), 10, "Alt ticked")
        b.press(ed, "OK")
        b.wait_closed(ed)
        want = listfile(line("Probe", f.probe, "K", ("Shift", "Alt", "Ctrl"), "first", "Normal"), notes)
        wait(lambda: f.read_list() == want, 20, "the edited line in shortcut.list")
        wait(lambda: len(portal.binds()) == 2, 30, "a second binding")
        session, shortcuts = portal.binds()[1]
        check(session != old and shortcuts == [("shift-alt-ctrl-k", "SHIFT+ALT+CTRL+k", "Probe"),
                                               ("win-f2", "LOGO+F2", "Notes")],
              "the new binding is %r in %s" % (shortcuts, session))
        wait(lambda: old in portal.lines("closed"), 30, "the old session to close")
        check(not portal.activate("shift-ctrl-k"), "the old combination is still bound")
        # Asleep while nothing is active: an activation wakes it.
        asleep(b, p)
        t0 = time.monotonic()
        portal.activate("shift-alt-ctrl-k")
        portal.deactivate("shift-alt-ctrl-k")
        wait(lambda: b.launches(f), 30, "the new combination to launch")
        latency = time.monotonic() - t0
        check(settled_launches(b, f) == 1, "a short press launched %d times" % settled_launches(b, f))
        check(b.launches(f)[0].args == ["first"], "launched %r" % b.launches(f))
    return "an activation woke the sleeping program and launched %.2f s after it was sent, the 350 ms pause " \
           "before a launch included" % latency


def wayland_no_portal(b):
    """No portal on the bus: X11 mode, and with no X display the box of a start without one."""
    f = b.folder()
    p = b.start(f, "x")
    box = b.window(p, "Keyvane", timeout=60)
    texts = " ".join(b.texts(box))
    check("DISPLAY is not set" in texts and "portal" not in texts, "the box says %r" % texts)
    check("X11 mode" in b.output(f), "the start says %r" % b.output(f))
    ok_then_main(b, p, box)
    check(b.count("Keyvane") == 0, "a second box")


def wayland_portal_error(b):
    """A portal that fails: one box says so and names the fallback, the program runs on."""
    f = b.folder()
    with b.portal("error"):
        p = b.start(f, "x")
        box = b.window(p, "Keyvane", timeout=60)
        texts = " ".join(b.texts(box))
        check("cannot take its shortcuts from the desktop portal" in texts and "stand-in fails on purpose" in texts
              and "falls back to X11 mode" in texts and "DISPLAY is not set" in texts, "the box says %r" % texts)
        check("X11 mode" in b.output(f), "the start says %r" % b.output(f))
        ok_then_main(b, p, box)
        check(b.count("Keyvane") == 0, "a second box")
        check(p.alive(), "the program ended")


def wayland_refused(b):
    """The desktop declines the binding: one box says so; the program runs on."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "x", "Normal")))
    with b.portal("refuse") as portal:
        p = b.start(f, "x")
        box = b.window(p, "Keyvane", timeout=60)
        texts = " ".join(b.texts(box))
        check("did not take Keyvane's shortcuts" in texts and "cancelled" in texts, "the box says %r" % texts)
        check(len(portal.binds()) == 1, "bound %r" % portal.binds())
        ok_then_main(b, p, box)
        check(p.alive(), "the program ended")


def wayland_refused_later(b):
    """A change that the desktop declines: one box, and the bindings made before still work."""
    f = b.folder()
    f.write_list(listfile(line("Other", f.probe, "J", ("Alt",), "changed", "Normal"),
                          line("Probe", f.probe, "K", ("Ctrl",), "kept", "Normal")))
    with b.portal("refuse-later") as portal:
        p = b.start(f, "x")
        main = b.window(p, MAIN)
        wait(lambda: portal.binds(), 60, "the program to bind its shortcuts")
        wait(lambda: b.enabled(main, "Edit..."), 10, "Edit... enabled by the first row")
        b.press(main, "Edit...")
        ed = b.window(p, "Add shortcut")
        check("Other" in b.texts(ed), "the editor shows %r" % b.texts(ed))
        b.toggle(ed, "Win")
        wait(lambda: b.checked(ed, "Win"), 10, "Win ticked")
        b.press(ed, "OK")
        b.wait_closed(ed)
        box = b.window(p, "Keyvane", timeout=60)
        texts = " ".join(b.texts(box))
        check("did not take Keyvane's shortcuts" in texts and "combinations bound before keep working" in texts,
              "the box says %r" % texts)
        check(len(portal.binds()) == 2 and portal.binds()[0][0] not in portal.lines("closed"),
              "binds %r, closed %r" % (portal.binds(), portal.lines("closed")))
        check(portal.activate("ctrl-k"), "the earlier binding is gone")
        portal.deactivate("ctrl-k")
        wait(lambda: b.launches(f), 30, "the earlier combination to launch")
        check(b.launches(f)[0].args == ["kept"], "launched %r" % b.launches(f))


def wayland_forced_x11(b):
    """KEYVANE_KEYS=x11: X11 mode whatever the portal offers; it is not even asked."""
    f = b.folder()
    with b.portal() as portal:
        p = b.start(f, "x", env={"KEYVANE_KEYS": "x11"})
        box = b.window(p, "Keyvane", timeout=60)
        check("DISPLAY is not set" in " ".join(b.texts(box)), "the box says %r" % b.texts(box))
        check("X11 mode" in b.output(f), "the start says %r" % b.output(f))
        check(not portal.lines("register") and not portal.lines("session"), "the portal was asked")


WAYLAND = ("wayland",)
SCENARIOS = [
    Scenario("wayland_portal", "Wayland: one binding per combination; held and short activations launch; "
             "the token reaches the child; the mode in the tray's tooltip", wayland_portal, WAYLAND),
    Scenario("wayland_rebind", "Wayland: an edit binds the new combination in a new session, the old one closed; "
             "asleep until an activation",
             wayland_rebind, WAYLAND),
    Scenario("wayland_no_portal", "Wayland without a portal: X11 mode, its box", wayland_no_portal, WAYLAND),
    Scenario("wayland_portal_error", "Wayland, the portal failing: one box with the fallback, the program runs on",
             wayland_portal_error, WAYLAND),
    Scenario("wayland_refused", "Wayland, the binding declined: one box, the program runs on", wayland_refused,
             WAYLAND),
    Scenario("wayland_refused_later", "Wayland, a change declined: one box, the earlier bindings still launch",
             wayland_refused_later, WAYLAND),
    Scenario("wayland_forced_x11", "Wayland, KEYVANE_KEYS=x11: X11 mode, the portal not asked", wayland_forced_x11,
             WAYLAND),
]
