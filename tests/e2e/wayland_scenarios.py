"""The stories of the Linux program in Wayland mode, its keys from the desktop portal, and their
table; the driver runs it after the stories of scenarios.py, whose helpers these share.

Most run against the portal stand-in (linux/portal.py) in each of its flavours, one backend
each (wayland = the published interface, wayland-kde527, -kde6, -gnome, -hyprland): the
program's side of the bargain is the same everywhere, and a row names the flavours where its
story means something. A few run on KDE Plasma's own stack (the kde backend, linux/kde.py),
with real key presses; the last ones on desktops that bind Keyvane's combinations as their own
(GNOME's custom shortcuts, sway's IPC), with real key presses too."""
import os
import re
import signal
import time

from harness import Failure, check, wait
from listfile import line, listfile
from scenarios import MAIN, Scenario, asleep, settled_launches

TOKEN = "keyvane"  # the session token of every session of a run


def box_beside_main(b, p):
    """A box about the keys at start: it comes after the main window, which stays. (Whether a
    box is modal does not show through AT-SPI, whose actions pass a modal box by; stories
    check instead that the keys work while a box is open.)"""
    main = b.window(p, MAIN, timeout=60)
    box = b.window(p, "Keyvane", timeout=60)
    check(b.is_shown(main), "the main window went when the box came")
    return main, box


def dismiss(b, box):
    b.press(box, "OK")
    b.wait_closed(box)


def names_combination(text, row, mods, key):
    """Whether a message names a combination: by its row, its id or its keys."""
    ident = "-".join([m.lower() for m in mods] + [key.lower()])
    keys = "+".join(list(mods) + [key])
    return row in text or ident in text.lower() or keys.lower() in text.lower()


def edit_first_row(b, p, main, modifier):
    """Ticks (or unticks) a modifier of the first row in the editor and saves."""
    wait(lambda: b.enabled(main, "Edit..."), 10, "Edit... enabled by the row")
    b.press(main, "Edit...")
    ed = b.window(p, "Add shortcut")
    was = b.checked(ed, modifier)
    b.toggle(ed, modifier)
    wait(lambda: b.checked(ed, modifier) != was, 10, modifier + " toggled")
    b.press(ed, "OK")
    b.wait_closed(ed)


BOUND = re.compile(r"\b\d+ of \d+\b")  # how the program tells a binding: "2 of 2 shortcuts bound"


def told(b, f, portal):
    """How many bindings the desktop has granted, and how many the program has told of."""
    return len(portal.granted()), len(BOUND.findall(b.output(f)))


def bound(b, f, portal, since=(0, 0)):
    """Waits for a binding after those counted in `since` (told()): granted by the desktop and
    taken by the program, which says so on its output."""
    wait(lambda: len(portal.granted()) > since[0], 60, "the desktop to grant a binding")
    wait(lambda: len(BOUND.findall(b.output(f))) > since[1], 30, "the program to tell of the binding")


def edit_and_bind(b, f, portal, p, main, modifier):
    """Edits the first row (edit_first_row) and waits for the binding that the edit brings."""
    before = told(b, f, portal)
    edit_first_row(b, p, main, modifier)
    bound(b, f, portal, before)


def press(portal, shortcut):
    """A short press of a bound combination."""
    check(portal.activate(shortcut), "the desktop sent no activation of %s" % shortcut)
    portal.deactivate(shortcut)


# --- against the stand-in ----------------------------------------------------------------

def wayland_stand_in(b):
    """The stand-in itself, for a client of our own that binds as the program should: what it
    binds, sends and forgets in its flavour, and what the flavour does to a client that binds
    otherwise."""
    from linux import portal_client  # noqa: PLC0415 - a tool of the Wayland backends alone

    notes = []
    with b.portal() as portal:
        try:
            portal_client.stand_in_check(b.FLAVOUR, portal, notes.append)
        except portal_client.Failed as ex:
            raise Failure("%s\n%s" % (ex, "\n".join(notes))) from None
    return "\n     ".join(notes)


def wayland_portal(b):
    """Each combination bound once, named by its rows; a held activation launches, a short one
    its row once; an activation token, where the desktop gives one, reaches one started
    program only."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "alpha beta", "Normal"),
                          line("Twin", f.probe, "K", ("Shift", "Ctrl"), "twin", "Maximized"),
                          line("Solo", f.probe, "F5", ("Alt",), "solo", "Normal"),
                          line("Broken", f.probe, "B", (), "broken", "Normal", flags=["x", "0", "0", "0"])))
    with b.portal() as portal, b.notifier_host() as tray:
        p = b.start(f, "x")
        b.window(p, MAIN)
        bound(b, f, portal)
        check(len(portal.binds()) == 1, "the list was given %d times where this desktop binds it (%s): %r"
              % (len(portal.binds()), portal.binding_request, portal.entries()))
        (session, shortcuts), = portal.binds()
        check(sorted(shortcuts) == [("alt-f5", "ALT+F5", "Solo"), ("shift-ctrl-k", "SHIFT+CTRL+k", "Probe, Twin")],
              "bound %r" % shortcuts)
        check(session.rsplit("/", 1)[1] == TOKEN, "the session %s" % session)
        check(portal.lines("register") == ["org.example.keyvane"], "registered %r" % portal.lines("register"))
        if portal.binding_request == "create":
            check(not portal.lines("bind"), "BindShortcuts after CreateSession had bound: %r" % portal.lines("bind"))
        wait(lambda: "2 of 2" in b.output(f), 30, "the bindings told on the output")
        check("Wayland mode" in b.output(f), "the start says %r" % b.output(f))
        tip = tray.tooltip(tray.item())
        check(tip[0].split("\n")[0] == "Keyvane" and tip[0].split("\n")[1].startswith("Wayland mode"),
              "the tray's tooltip is %r" % (tip,))
        # The row left out of the binding is reported by the tick as on every system.
        box = b.window(p, "keyvane")
        check(b.texts(box) == ["'x' is not a valid boolean value."], "the tick's box says %r" % b.texts(box))

        # Held: the first row launches with the token. Where the desktop repeats Activated while
        # the keys are down, they stay held until the second row has launched too; elsewhere
        # the program lets an activation go a moment after it came, release or not.
        check(portal.activate("shift-ctrl-k", "token-1"), "the stand-in sent no activation")
        wait(lambda: len(b.launches(f)) >= (2 if portal.repeats else 1), 30, "the held combination to launch")
        portal.deactivate("shift-ctrl-k")
        n = settled_launches(b, f)
        got = b.launches(f)
        check(got[0].args == ["alpha", "beta"] and (not portal.repeats or got[1].args == ["twin"]), "launched %r" % got)
        tokens = [g.head["token"] for g in got if g.head["token"] != "-"]
        check((got[0].head["token"] == "token-1") == portal.tokens and len(set(tokens)) == len(tokens),
              "activation tokens %r" % [g.head["token"] for g in got])

        # A press quicker than a tick: once.
        press(portal, "alt-f5")
        wait(lambda: len(b.launches(f)) > n, 30, "the short press to launch")
        check(settled_launches(b, f) == n + 1, "a short press launched %d times" % (settled_launches(b, f) - n))
        check(b.launches(f)[-1].args == ["solo"], "launched %r" % b.launches(f)[-1])
        check(p.alive(), "the program ended")


def wayland_rebind(b):
    """An edit closes the old session, and once that has returned, opens the new one with the
    same token: the new combination and the unchanged ones launch, the old one is gone."""
    f = b.folder()
    notes = line("Notes", "/usr/bin/xdg-open", "F2", ("Win",), "notes.txt", "Maximized")
    stay = line("Stay", f.probe, "F5", ("Alt",), "stay", "Normal")
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "first", "Normal"), notes, stay))
    with b.portal() as portal:
        p = b.start(f, "x")
        main = b.window(p, MAIN)
        bound(b, f, portal)
        b.screenshot(main, "wayland-main")
        before = told(b, f, portal)
        edit_first_row(b, p, main, "Alt")
        want = listfile(line("Probe", f.probe, "K", ("Shift", "Alt", "Ctrl"), "first", "Normal"), notes, stay)
        wait(lambda: f.read_list() == want, 20, "the edited line in shortcut.list")
        wait(lambda: len(portal.binds()) == 2, 30, "a second binding")
        bound(b, f, portal, before)
        check(portal.binds()[1][1] == [("shift-alt-ctrl-k", "SHIFT+ALT+CTRL+k", "Probe"),
                                       ("win-f2", "LOGO+F2", "Notes"), ("alt-f5", "ALT+F5", "Stay")],
              "the new binding is %r" % (portal.binds()[1],))
        log = portal.entries()
        opened = [i for i, ln in enumerate(log) if ln.startswith("session ")]
        paths = [log[i].split(" ", 1)[1] for i in opened]
        closed = [i for i, ln in enumerate(log) if ln == "closed " + paths[0]]
        check(all(path.rsplit("/", 1)[1] == TOKEN for path in paths), "sessions %r" % paths)
        check(len(opened) == 2 and closed and closed[0] < opened[1], "the old session was not closed before the new "
              "one was made:\n" + "\n".join(log))
        check(not portal.lines("overlap") and not portal.lines("clash"),
              "requests overlapped: %r" % (portal.lines("overlap") + portal.lines("clash")))
        check(not portal.activate("shift-ctrl-k"), "the old combination still reaches the program")
        # Asleep while nothing is active: an activation wakes it.
        asleep(b, p)
        t0 = time.monotonic()
        press(portal, "shift-alt-ctrl-k")
        wait(lambda: b.launches(f), 30, "the new combination to launch")
        latency = time.monotonic() - t0
        check(settled_launches(b, f) == 1, "a short press launched %d times" % settled_launches(b, f))
        check(b.launches(f)[0].args == ["first"], "launched %r" % b.launches(f))
        press(portal, "alt-f5")
        wait(lambda: len(b.launches(f)) == 2, 30, "the unchanged combination to launch")
        check(b.launches(f)[1].args == ["stay"], "launched %r" % b.launches(f))
    return "an activation woke the sleeping program and launched %.2f s after it was sent, the 350 ms pause " \
           "before a launch included" % latency


def wayland_invoke(b):
    """An Activated that no Deactivated follows (a shortcut invoked by a script) launches once,
    not for as long as the program runs, and the combination works again afterwards."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "once", "Normal")))
    with b.portal() as portal:
        p = b.start(f, "x")
        b.window(p, MAIN)
        bound(b, f, portal)
        check(portal.invoke("shift-ctrl-k"), "the stand-in sent no activation")
        wait(lambda: b.launches(f), 30, "the invoked combination to launch")
        time.sleep(4)  # a combination still taken as held would launch again every 700 ms
        check(len(b.launches(f)) == 1, "one activation launched %d times" % len(b.launches(f)))
        press(portal, "shift-ctrl-k")
        wait(lambda: len(b.launches(f)) == 2, 30, "a later press to launch")
        check(p.alive(), "the program ended")


def wayland_portal_restart(b):
    """The portal leaves the bus and comes back (its service restarted): the program binds
    again, in a new session, and the combination launches."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "again", "Normal")))
    with b.portal() as portal:
        p = b.start(f, "x")
        b.window(p, MAIN)
        bound(b, f, portal)
        before = told(b, f, portal)
        portal.restart()
        bound(b, f, portal, before)
        check(len(portal.lines("session")) == 2, "sessions %r" % portal.lines("session"))
        press(portal, "shift-ctrl-k")
        wait(lambda: b.launches(f), 30, "the combination to launch after the portal came back")
        check(settled_launches(b, f) == 1 and b.launches(f)[0].args == ["again"], "launched %r" % b.launches(f))
        check(p.alive(), "the program ended")


def wayland_fewer_bound(b):
    """The desktop binds one combination of two: one box names the other and what to do, the
    tray's tooltip counts them, and the bound one launches while the box is open."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "bound", "Normal"),
                          line("Solo", f.probe, "F5", ("Alt",), "left out", "Normal")))
    with b.portal("partial") as portal, b.notifier_host() as tray:
        p = b.start(f, "x")
        main, box = box_beside_main(b, p)
        text = " ".join(b.texts(box))
        what_to_do = "KEYVANE_KEYS=x11" in text or "settings" in text.lower()
        check(names_combination(text, "Solo", ("Alt",), "F5") and what_to_do, "the box says %r" % text)
        tip = tray.tooltip(tray.item())
        check(re.search(r"\b1 of 2\b", tip[0].split("\n")[-1]), "the tray's tooltip is %r" % (tip,))
        press(portal, "shift-ctrl-k")
        wait(lambda: b.launches(f), 30, "the bound combination to launch while the box is open")
        check(b.launches(f)[0].args == ["bound"] and b.is_shown(box), "launched %r" % b.launches(f))
        check(not portal.activate("alt-f5"), "the desktop has the combination it left out")
        check(b.count("Keyvane") == 1, "%d boxes" % b.count("Keyvane"))
        check(p.alive(), "the program ended")


def wayland_silent(b):
    """A portal that never answers a binding: after the time-out one box says so; once the
    portal answers again, the next change binds."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "late", "Normal")))
    with b.portal() as portal:
        p = b.start(f, "x", env={"KEYVANE_PORTAL_TIMEOUT": "3"})
        main = b.window(p, MAIN)
        bound(b, f, portal)
        portal.set_modes("silent")
        edit_first_row(b, p, main, "Shift")
        box = b.window(p, "Keyvane", timeout=60)
        text = " ".join(b.texts(box))
        check(re.search(r"\b3 ?s(econds?)?\b", text), "the box says %r" % text)
        time.sleep(4)  # another time-out would bring a second box
        check(b.count("Keyvane") == 1, "%d boxes" % b.count("Keyvane"))
        dismiss(b, box)
        portal.set_modes()
        edit_and_bind(b, f, portal, p, main, "Alt")
        press(portal, "shift-alt-ctrl-k")
        wait(lambda: b.launches(f), 30, "the combination bound after the time-out to launch")
        check(b.launches(f)[0].args == ["late"], "launched %r" % b.launches(f))


def wayland_badtype(b):
    """An answer of the wrong D-Bus type (`shortcuts` as a{sv}): one box says so; the program
    runs on and answers."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "x", "Normal")))
    with b.portal("badtype") as portal:
        p = b.start(f, "x")
        main, box = box_beside_main(b, p)
        text = " ".join(b.texts(box))
        check("type" in text.lower() or "a{sv}" in text, "the box says %r" % text)
        check(portal.lines("create"), "the program did not ask the portal")
        time.sleep(2)
        check(p.alive(), "the program ended")
        check(b.count("Keyvane") == 1, "%d boxes" % b.count("Keyvane"))
        dismiss(b, box)
        check(b.enabled(main, "Edit..."), "the main window does not answer")


def wayland_refused(b):
    """The desktop declines the binding: one box names what was not bound; the program runs on."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Ctrl",), "x", "Normal")))
    with b.portal("refuse") as portal:
        p = b.start(f, "x")
        main, box = box_beside_main(b, p)
        text = " ".join(b.texts(box))
        check(names_combination(text, "Probe", ("Ctrl",), "K"), "the box says %r" % text)
        check(len(portal.lines("bind")) == 1, "bound %r" % portal.lines("bind"))
        check(b.count("Keyvane") == 1, "%d boxes" % b.count("Keyvane"))
        dismiss(b, box)
        check(p.alive(), "the program ended")


def wayland_refused_later(b):
    """A change that the desktop declines: one box names what was not bound, the combinations
    bound before are bound again and keep working; the next change, which it takes, binds."""
    f = b.folder()
    f.write_list(listfile(line("Other", f.probe, "J", ("Alt",), "changed", "Normal"),
                          line("Probe", f.probe, "K", ("Ctrl",), "kept", "Normal")))
    with b.portal("refuse-later") as portal:
        p = b.start(f, "x")
        main = b.window(p, MAIN)
        bound(b, f, portal)
        edit_first_row(b, p, main, "Win")
        box = b.window(p, "Keyvane", timeout=60)
        text = " ".join(b.texts(box))
        check(names_combination(text, "Other", ("Alt", "Win"), "J") or names_combination(text, "Probe", ("Ctrl",), "K"),
              "the box says %r" % text)
        # The old session went before the new one was asked for: what it held is bound again
        # and keeps working, with the box still open.
        bound(b, f, portal, (1, 1))
        check(len(portal.lines("bind")) == 3, "binds %r" % portal.lines("bind"))
        press(portal, "ctrl-k")
        wait(lambda: b.launches(f), 30, "the earlier combination to launch")
        check(b.launches(f)[0].args == ["kept"], "launched %r" % b.launches(f))
        dismiss(b, box)
        portal.set_modes()
        edit_and_bind(b, f, portal, p, main, "Win")
        press(portal, "ctrl-k")
        wait(lambda: len(b.launches(f)) > 1, 30, "the combination to launch after the next change")
        check(b.launches(f)[-1].args == ["kept"], "launched %r" % b.launches(f))


def wayland_no_portal(b):
    """No portal on the bus: X11 mode, and with no X display the box of a start without one."""
    f = b.folder()
    p = b.start(f, "x")
    main, box = box_beside_main(b, p)
    texts = " ".join(b.texts(box))
    check("DISPLAY is not set" in texts and "portal" not in texts, "the box says %r" % texts)
    check("X11 mode" in b.output(f), "the start says %r" % b.output(f))
    dismiss(b, box)
    check(b.count("Keyvane") == 0, "a second box")


def wayland_portal_error(b):
    """A portal that fails: one box says so and names the fallback, the program runs on."""
    f = b.folder()
    with b.portal("error"):
        p = b.start(f, "x")
        main, box = box_beside_main(b, p)
        texts = " ".join(b.texts(box))
        check("stand-in fails on purpose" in texts and "X11" in texts and "DISPLAY is not set" in texts,
              "the box says %r" % texts)
        check("X11 mode" in b.output(f), "the start says %r" % b.output(f))
        dismiss(b, box)
        check(b.count("Keyvane") == 0, "a second box")
        check(p.alive(), "the program ended")


def wayland_forced_x11(b):
    """KEYVANE_KEYS=x11: X11 mode whatever the portal offers; it is not even asked."""
    f = b.folder()
    with b.portal() as portal:
        p = b.start(f, "x", env={"KEYVANE_KEYS": "x11"})
        main, box = box_beside_main(b, p)
        check("DISPLAY is not set" in " ".join(b.texts(box)), "the box says %r" % b.texts(box))
        check("X11 mode" in b.output(f), "the start says %r" % b.output(f))
        check(not portal.lines("register") and not portal.lines("session"), "the portal was asked")


# --- on KDE Plasma's own stack -----------------------------------------------------------

def press_launches_once(b, f, mods, key, args):
    """A real key press of a bound combination, the first of the story: its row launches once,
    with those arguments. Gives the time from the press to the launch."""
    t0 = time.monotonic()
    down = b.press_keys(mods, key)  # where the backend first waits for the desktop: when the key went down
    wait(lambda: b.launches(f), 30, "the key press to launch the row", interval=0.02)
    took = time.monotonic() - (down or t0)
    check(settled_launches(b, f) == 1, "one press launched %d times" % len(b.launches(f)))
    check(b.launches(f)[0].args == args, "launched %r" % b.launches(f))
    return took


def kde_stack(b):
    """The stack itself, with a client of our own that binds as the program should: a press
    typed through KWin reaches it, a rebind moves the keys, an invoked shortcut is a press
    without a release."""
    from linux import portal_client  # noqa: PLC0415 - a tool of the kde backend alone

    notes = []
    ok = portal_client.kde_proof(b.press_tool, say=notes.append)
    check(ok, "\n".join(notes))
    return "\n     ".join(notes)


def kde_launch(b):
    """Bound at the start (kglobalaccel has the combination, active); a real key press
    launches its row once, with its parameters; an invoked shortcut (no release) launches once."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), 'alpha "two words"', "Normal")))
    t0 = time.monotonic()
    p = b.start(f, "x")
    b.window(p, MAIN, timeout=60)
    wait(lambda: re.search(r"\b1 of 1\b", b.output(f)), 60, "the program to say that its shortcut is bound")
    t_bound = time.monotonic() - t0
    held = b.shortcut_of_key(("Shift", "Ctrl"), "K")
    check(held is not None and held[1] == "shift-ctrl-k", "kglobalaccel has %r on Shift+Ctrl+K" % (held,))
    check(b.component_active(held[0]), "the component %s is not active" % held[0])
    t_launch = press_launches_once(b, f, ("Shift", "Ctrl"), "K", ["alpha", "two words"])
    b.invoke(held[0], held[1])
    wait(lambda: len(b.launches(f)) == 2, 30, "the invoked shortcut to launch")
    time.sleep(4)  # a combination still taken as held would launch again every 700 ms
    check(len(b.launches(f)) == 2, "one invocation launched %d times" % (len(b.launches(f)) - 1))
    check(p.alive(), "the program ended")
    return "bound %.2f s after the start; a key press launched after %.2f s (the 350 ms pause included); " \
           "kglobalaccel's component %s" % (t_bound, t_launch, held[0])


def kde_rebind(b):
    """An edit in the editor binds the new combination: it launches on a real press, the old
    one no longer does."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "first", "Normal")))
    p = b.start(f, "x")
    main = b.window(p, MAIN, timeout=60)
    wait(lambda: re.search(r"\b1 of 1\b", b.output(f)), 60, "the program to say that its shortcut is bound")
    told = len(re.findall(r"\b1 of 1\b", b.output(f)))
    edit_first_row(b, p, main, "Alt")
    t0 = time.monotonic()
    wait(lambda: len(re.findall(r"\b1 of 1\b", b.output(f))) > told, 60, "the program to bind the edited row")
    t_rebind = time.monotonic() - t0
    held = b.shortcut_of_key(("Shift", "Alt", "Ctrl"), "K")
    check(held is not None and held[1] == "shift-alt-ctrl-k", "kglobalaccel has %r on Shift+Alt+Ctrl+K" % (held,))
    b.press_keys(("Shift", "Alt", "Ctrl"), "K")
    wait(lambda: b.launches(f), 30, "the new combination to launch")
    check(b.launches(f)[0].args == ["first"], "launched %r" % b.launches(f))
    n = settled_launches(b, f)
    b.press_keys(("Shift", "Ctrl"), "K")
    time.sleep(3)  # the old combination must not launch
    check(len(b.launches(f)) == n, "the old combination launched %r" % b.launches(f)[n:])
    check(p.alive(), "the program ended")
    return "the edit was bound %.2f s after the editor closed" % t_rebind


# --- the desktop's own bindings ------------------------------------------------------------
#
# Where there is no portal, GNOME's custom shortcuts and sway's IPC bind the combinations. The
# stories below are the same on both; each backend gives, besides the Linux backend's windows:
#   b.press_keys(mods, key, hold=0.0)  the combination typed into the compositor for real:
#                                      modifiers down, the key down, `hold` s, all up
#   b.occupy(mods, key)                before the program starts, the desktop holds the
#                                      combination (GNOME: a keybinding of its own or another
#                                      program's entry; sway: the user's config)
#   b.occupied_still_works(mods, key)  whether that binding is still the desktop's, untouched
#   b.our_bindings()                   what the desktop holds of Keyvane's now: the ids, sorted
#   b.settle(ids)                      waits for the desktop to hold those of Keyvane's ids, once
#                                      the program has told of them (a press then meets them)

def bound_lines(b, f, counts):
    """The program's lines that tell of a binding with those counts ("1 of 2")."""
    return re.findall(r"\b%s shortcut\(s\) bound by (.+)" % re.escape(counts), b.output(f))


def bound_told(b, f, counts, after=0, timeout=60):
    """Waits for the program to tell of a binding of those counts, after `after` such lines;
    gives the source it names."""
    return wait(lambda: bound_lines(b, f, counts)[after:], timeout,
                "the program to tell of %s shortcut(s) bound" % counts)[0]


def tooltip_says(tray, note):
    """Waits for the tray icon's tooltip to read "Keyvane" and the note (the output tells of a
    binding a moment before the tooltip does)."""
    item = tray.item()
    wait(lambda: tray.tooltip(item)[0] == "Keyvane\n" + note, 10, "the tooltip to read %r" % note)


def desktop_launch(b):
    """The mode chosen by itself, said on the output and in the tooltip; a real key press
    launches the row once, with its parameters."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), 'alpha "two words"', "Normal")))
    with b.notifier_host() as tray:
        t0 = time.monotonic()
        p = b.start(f, "x")
        b.window(p, MAIN, timeout=60)
        source = bound_told(b, f, "1 of 1")
        t_bound = time.monotonic() - t0
        check(source != "the desktop portal" and "X11 mode" not in b.output(f), "the start says %r" % b.output(f))
        tooltip_says(tray, "Wayland mode: 1 of 1 shortcuts bound by the desktop")
        b.settle(["shift-ctrl-k"])
        t_launch = press_launches_once(b, f, ("Shift", "Ctrl"), "K", ["alpha", "two words"])
        check(p.alive(), "the program ended")
    return "bound by %s %.2f s after the start; a key press launched %.2f s after it was typed (the 350 ms " \
           "pause included)" % (source, t_bound, t_launch)


def desktop_rebind(b):
    """An edit moves the binding: the new combination launches on a real press, the old one
    no longer does."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "first", "Normal")))
    p = b.start(f, "x")
    main = b.window(p, MAIN, timeout=60)
    bound_told(b, f, "1 of 1")
    wait(lambda: b.enabled(main, "Edit..."), 10, "Edit... enabled by the row")
    b.press(main, "Edit...")
    ed = b.window(p, "Add shortcut")
    b.toggle(ed, "Alt")
    wait(lambda: b.checked(ed, "Alt"), 10, "Alt ticked")
    t0 = time.monotonic()
    b.press(ed, "OK")
    bound_told(b, f, "1 of 1", after=1)
    t_rebind = time.monotonic() - t0
    b.settle(["shift-alt-ctrl-k"])
    b.press_keys(("Shift", "Alt", "Ctrl"), "K")
    wait(lambda: b.launches(f), 30, "the new combination to launch")
    t_new = time.monotonic() - t0
    check(b.launches(f)[0].args == ["first"], "launched %r" % b.launches(f))
    n = settled_launches(b, f)
    # The old combination first, the new one after it: only the new one may launch.
    b.press_keys(("Shift", "Ctrl"), "K")
    b.press_keys(("Shift", "Alt", "Ctrl"), "K")
    wait(lambda: len(b.launches(f)) > n, 30, "the new combination to launch again")
    check(settled_launches(b, f) == n + 1, "the old combination launched too: %r" % b.launches(f)[n:])
    check(p.alive(), "the program ended")
    return "the edit was bound %.2f s after its OK; a press of the new combination launched %.2f s after " \
           "the OK" % (t_rebind, t_new)


def desktop_hold(b):
    """A combination held about 2 s launches as holding does on X11 (a launch every 0.7 s), and
    nothing comes after the release."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "held", "Normal")))
    p = b.start(f, "x")
    b.window(p, MAIN, timeout=60)
    bound_told(b, f, "1 of 1")
    b.settle(["shift-ctrl-k"])
    b.press_keys(("Shift", "Ctrl"), "K", hold=2.0)
    n = settled_launches(b, f)
    # GNOME never says when the keys go up, and on a busy machine gsd-media-keys starts the
    # commands of the repeats later than they come, up to a second after the release: the
    # combination stays held 0.5 s after the last.
    most = 6 if b.system == "gnome" else 4
    check(2 <= n <= most, "a 2 s hold launched %d times (X11: 3)" % n)
    time.sleep(3)  # a hold that never ended would launch again every 0.7 s
    check(len(b.launches(f)) == n, "launched again after the release: %d, then %d" % (n, len(b.launches(f))))
    check(p.alive(), "the program ended")
    return "a 2 s hold launched %d times" % n


def desktop_taken(b):
    """A combination the desktop already holds is left alone (it still does what it did) and
    named in the box with its reason; the free one is bound and launches with the box open."""
    b.occupy(("Ctrl", "Alt"), "J")
    f = b.folder()
    f.write_list(listfile(line("Free", f.probe, "K", ("Shift", "Ctrl"), "free", "Normal"),
                          line("Taken", f.probe, "J", ("Alt", "Ctrl"), "taken", "Normal")))
    with b.notifier_host() as tray:
        p = b.start(f, "x")
        main, box = box_beside_main(b, p)
        text = " ".join(b.texts(box))
        check(re.search(r"\(Taken; [^)]+\)", text) and not re.search(r"\(Free[;)]", text), "the box says %r" % text)
        bound_told(b, f, "1 of 2")
        tooltip_says(tray, "Wayland mode: 1 of 2 shortcuts bound by the desktop")
        b.settle(["shift-ctrl-k"])
        check(b.occupied_still_works(("Ctrl", "Alt"), "J"), "the desktop's binding of Ctrl+Alt+J is not its own now")
        b.press_keys(("Shift", "Ctrl"), "K")
        wait(lambda: b.launches(f), 30, "the free combination to launch with the box open")
        check(settled_launches(b, f) == 1 and b.launches(f)[0].args == ["free"], "launched %r" % b.launches(f))
        check(b.is_shown(box), "the box went")
    return "the box names " + re.search(r"Not bound: [^.]*", text).group(0)


def desktop_clean_exit(b):
    """The tray's Exit, and SIGTERM as at logout, each leave none of Keyvane's bindings behind
    and the desktop's own as they were."""
    b.occupy(("Ctrl", "Alt"), "J")
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "probe", "Normal"),
                          line("Solo", f.probe, "F9", ("Alt",), "solo", "Normal"),
                          line("Taken", f.probe, "J", ("Alt", "Ctrl"), "taken", "Normal")))
    notes = []
    with b.notifier_host() as tray:
        for how in ("the tray's Exit", "SIGTERM"):
            told = len(bound_lines(b, f, "2 of 3"))
            p = b.start(f, "x")
            main, box = box_beside_main(b, p)
            dismiss(b, box)
            bound_told(b, f, "2 of 3", after=told)
            b.settle(["alt-f9", "shift-ctrl-k"])
            held = b.our_bindings()
            check(held == ["alt-f9", "shift-ctrl-k"], "the desktop holds %r of Keyvane's while it runs" % held)
            if how == "SIGTERM":
                p.popen.send_signal(signal.SIGTERM)
            else:
                tray.click(tray.item(), "Exit")
            code = p.exit_code()
            check(code == 0, "%s ended the program with %s" % (how, code))
            left = b.our_bindings()
            check(not left, "after %s the desktop still holds %r of Keyvane's" % (how, left))
            check(b.occupied_still_works(("Ctrl", "Alt"), "J"), "after %s the desktop's Ctrl+Alt+J is gone" % how)
            notes.append("%s: none left" % how)
    return "; ".join(notes)


def sway_reload(b):
    """sway reloads its config (which drops every binding made at run time): the program reads
    the config again and binds again; a combination the new config binds is left alone and
    named."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "again", "Normal"),
                          line("Solo", f.probe, "F5", ("Win",), "solo", "Normal")))
    p = b.start(f, "x")
    b.window(p, MAIN, timeout=60)
    bound_told(b, f, "2 of 2")
    t0 = time.monotonic()
    b.reload()
    bound_told(b, f, "2 of 2", after=1)
    t_again = time.monotonic() - t0
    b.press_keys(("Shift", "Ctrl"), "K")
    wait(lambda: b.launches(f), 30, "the combination to launch after the reload")
    b.occupy(("Win",), "F5")  # the user binds $mod+F5 in an included file and reloads
    box = b.window(p, "Keyvane", timeout=60)
    text = " ".join(b.texts(box))
    check(re.search(r"\(Solo; your sway config binds it\)", text), "the box says %r" % text)
    bound_told(b, f, "1 of 2")
    check(b.occupied_still_works(("Win",), "F5"), "Win+F5 is not the config's")
    b.press_keys(("Shift", "Ctrl"), "K")
    wait(lambda: len(b.launches(f)) == 2, 30, "the combination to launch after the second reload")
    check(settled_launches(b, f) == 2 and all(x.args == ["again"] for x in b.launches(f)), "launched %r" %
          b.launches(f))
    return "bound again %.2f s after the reload" % t_again


def sway_hold_interrupted(b):
    """Another key pressed while a combination is held: sway drops the release binding then,
    and stops the repeats; the combination is let go of all the same, and launches stop."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "held", "Normal")))
    p = b.start(f, "x")
    b.window(p, MAIN, timeout=60)
    bound_told(b, f, "1 of 1")
    mark = b.listener.mark()
    b.press_with_another_key(("Shift", "Ctrl"), "K", "J", hold=3.0)
    n = settled_launches(b, f)
    events = b.commands_since(mark)
    check("nop keyvane:shift-ctrl-k:up" not in events, "sway sent the release after all: %r" % events)
    # Let go of at most 0.5 s after the last repeat before the other key came, as a walk begins
    # (a walk under way, 0.7 s, hears of the repeats only at its end): as holding 1.5 s to 2.7 s.
    check(1 <= n <= 4, "a hold of 1.5 s before another key launched %d times" % n)
    time.sleep(3)  # a combination still taken as held would launch again every 0.7 s
    check(len(b.launches(f)) == n, "launched again after the release: %d, then %d" % (n, len(b.launches(f))))
    check(p.alive(), "the program ended")
    return "%d press event(s), no release event; %d launch(es), then none" % (
        events.count("nop keyvane:shift-ctrl-k"), n)


# What GNOME alone has: entries that outlive the program (a crash leaves them), and the command
# that hands a press to the running program.

def gnome_leftovers(b):
    """A crash (SIGKILL) leaves Keyvane's entries in GNOME's settings; the next start replaces
    them, once each (a row gone meanwhile: its entry goes), each running keyvane-activate beside
    the program, and a real key press launches once; SIGTERM then takes every entry away. The
    user's own entry stays as it was throughout (the backend checks it at every step)."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "after crash", "Normal"),
                          line("Solo", f.probe, "F9", ("Alt",), "solo", "Normal")))
    p = b.start(f, "x")
    b.window(p, MAIN, timeout=60)
    bound_told(b, f, "2 of 2")
    b.settle(["alt-f9", "shift-ctrl-k"])
    left = b.our_bindings()
    check(left == ["alt-f9", "shift-ctrl-k"], "GNOME holds %r of Keyvane's" % left)
    os.kill(p.pid, signal.SIGKILL)
    p.exit_code()
    check(b.our_bindings() == left, "after the crash GNOME holds %r of Keyvane's, not %r" % (b.our_bindings(), left))

    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "after crash", "Normal")))
    p = b.start(f, "x")
    b.window(p, MAIN, timeout=60)
    bound_told(b, f, "1 of 1")
    b.settle(["shift-ctrl-k"])
    check(b.our_bindings() == ["shift-ctrl-k"], "after the restart GNOME holds %r of Keyvane's" % b.our_bindings())
    listed = [e for e in b.entries() if "/keyvane-" in e]
    check(len(listed) == 1, "Keyvane's entries are listed %r" % listed)
    entry = b.entry(listed[0])
    check(entry == {"name": "Probe", "binding": "<Shift><Control>k",
                    "command": "'%s' --activate shift-ctrl-k" % os.path.join(f.path, "keyvane-activate")},
          "Keyvane's entry is %r" % entry)
    took = press_launches_once(b, f, ("Shift", "Ctrl"), "K", ["after", "crash"])
    os.kill(p.pid, signal.SIGTERM)
    check(p.exit_code() == 0, "SIGTERM ended the program with %r" % p.popen.returncode)
    check(not b.our_bindings(), "after SIGTERM GNOME still holds %r of Keyvane's" % b.our_bindings())
    return "a key press launched %.2f s after it was typed (the 350 ms pause included)" % took


def gnome_activate_refused(b):
    """`keyvane --activate` with an id the list does not hold, one that GNOME holds itself and
    Keyvane left out, or one that is no id: refused with a clear line, nothing launched, the
    program runs on; a bound id launches. The combination GNOME holds is named in the box, with
    the GNOME shortcut that holds it, and stays GNOME's."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "bound", "Normal"),
                          line("Seven", f.probe, "7", ("Win",), "held", "Normal")))
    p = b.start(f, "x")
    main, box = box_beside_main(b, p)
    text = " ".join(b.texts(box))
    check(names_combination(text, "Seven", ("Win",), "7") and "switch-to-application-7" in text,
          "the box says %r" % text)
    bound_told(b, f, "1 of 2")
    b.settle(["shift-ctrl-k"])
    check(b.our_bindings() == ["shift-ctrl-k"], "GNOME holds %r of Keyvane's" % b.our_bindings())
    check(b.settings_value("org.gnome.shell.keybindings", "switch-to-application-7") == ["<Super>7"],
          "GNOME's own shortcut changed")
    costs = []
    for ident, code, said in (("win-q", 1, "no shortcut win-q is bound"), ("win-7", 1, "no shortcut win-7 is bound"),
                              ("../x", 2, "not a shortcut id")):
        got, err, seconds = b.activate(f, ident)
        costs.append(seconds)
        check(got == code and said in err, "--activate %s: exit %d, %r" % (ident, got, err))
    time.sleep(2)  # a launch would have come by now
    check(not b.launches(f), "a refused activation launched %r" % b.launches(f))
    check(b.output(f).count("refused an activation") == 2, "the program says %r" % b.output(f))
    check(p.alive(), "the program ended")
    got, err, seconds = b.activate(f, "shift-ctrl-k")
    check(got == 0 and not err, "--activate shift-ctrl-k: exit %d, %r" % (got, err))
    wait(lambda: b.launches(f), 30, "the activation to launch")
    check(settled_launches(b, f) == 1 and b.launches(f)[0].args == ["bound"], "launched %r" % b.launches(f))
    dismiss(b, box)
    return "keyvane --activate (Qt's libraries loaded first) answered in %.0f to %.0f ms" % (
        min(costs) * 1000, max(costs) * 1000)


def gnome_activate_alone(b):
    """With no Keyvane running, `keyvane --activate` says so on standard error, ends at once with
    a non-zero code and launches nothing."""
    f = b.folder()
    f.write_list(listfile(line("Probe", f.probe, "K", ("Shift", "Ctrl"), "none", "Normal")))
    got, err, seconds = b.activate(f, "shift-ctrl-k")
    check(got != 0 and "not running" in err, "--activate without a Keyvane: exit %d, %r" % (got, err))
    check(seconds < 10, "it took %.1f s" % seconds)
    time.sleep(1)
    check(not b.launches(f), "launched %r" % b.launches(f))


ALL = ("published", "kde527", "kde6", "gnome", "hyprland")
BIND = ("published", "kde6", "gnome", "hyprland")  # the desktops that bind at BindShortcuts, which may decline
PUBLISHED = ("published",)  # the program's own side, the same against every portal
WAYLAND = ("wayland",)
KDE = ("kde",)
DESKTOPS = ("gnome", "sway")  # desktops that bind Keyvane's combinations as their own
SWAY = ("sway",)
GNOME = ("gnome",)
SCENARIOS = [
    Scenario("wayland_stand_in", "Wayland: the portal stand-in binds, sends and forgets as its flavour's desktop "
             "does, for a client of our own", wayland_stand_in, WAYLAND, ALL),
    Scenario("wayland_portal", "Wayland: one binding per combination; held and short activations launch; "
             "the token reaches one child; the mode in the tray's tooltip", wayland_portal, WAYLAND, ALL),
    Scenario("wayland_rebind", "Wayland: an edit closes the old session, then binds anew with the same token; "
             "new and unchanged combinations launch, the old not; asleep until an activation", wayland_rebind, WAYLAND,
             ALL),
    Scenario("wayland_invoke", "Wayland: an activation never released launches once; the combination works after",
             wayland_invoke, WAYLAND, ALL),
    Scenario("wayland_portal_restart", "Wayland: the portal restarting: bound again in a new session, launches",
             wayland_portal_restart, WAYLAND, ALL),
    Scenario("wayland_fewer_bound", "Wayland: one of two bound: one box names the other, the tooltip counts, "
             "the bound one launches with the box open", wayland_fewer_bound, WAYLAND, ALL),
    Scenario("wayland_silent", "Wayland: a portal that does not answer: one box after the time-out; "
             "the next change binds", wayland_silent, WAYLAND, ("published", "kde527")),
    Scenario("wayland_badtype", "Wayland: an answer of the wrong type: one box, the program runs on",
             wayland_badtype, WAYLAND, ("published", "kde527")),
    Scenario("wayland_refused", "Wayland, the binding declined: one box names it, the program runs on",
             wayland_refused, WAYLAND, BIND),
    Scenario("wayland_refused_later", "Wayland, a change declined: one box names it; the next change binds",
             wayland_refused_later, WAYLAND, BIND),
    Scenario("wayland_no_portal", "Wayland without a portal: X11 mode, its box beside the main window",
             wayland_no_portal, WAYLAND, PUBLISHED),
    Scenario("wayland_portal_error", "Wayland, the portal failing: one box beside the main window names the "
             "fallback, the program runs on", wayland_portal_error, WAYLAND, PUBLISHED),
    Scenario("wayland_forced_x11", "Wayland, KEYVANE_KEYS=x11: X11 mode, the portal not asked", wayland_forced_x11,
             WAYLAND, PUBLISHED),
    Scenario("kde_stack", "KDE: KWin, the portal and kglobalaccel bind, press, rebind and invoke for a client "
             "of our own", kde_stack, KDE),
    Scenario("kde_launch", "KDE: bound at start, in kglobalaccel; a real key press launches once; an invoked "
             "shortcut launches once", kde_launch, KDE),
    Scenario("kde_rebind", "KDE: an edit binds the new combination; a real press launches it, the old is gone",
             kde_rebind, KDE),
    Scenario("desktop_launch", "the desktop's bindings chosen by themselves (output, tooltip); a real press "
             "launches its row once with its parameters", desktop_launch, DESKTOPS),
    Scenario("desktop_rebind", "an edit moves the binding: the new combination launches, the old does not",
             desktop_rebind, DESKTOPS),
    Scenario("desktop_hold", "a 2 s hold launches as on X11, nothing after the release", desktop_hold, DESKTOPS),
    Scenario("desktop_taken", "a combination the desktop holds is left alone, still works, and is named in the box",
             desktop_taken, DESKTOPS),
    Scenario("desktop_clean_exit", "the tray's Exit and SIGTERM leave none of Keyvane's bindings, the desktop's "
             "untouched", desktop_clean_exit, DESKTOPS),
    Scenario("sway_reload", "sway: a reload binds again; a combination the new config binds is left alone",
             sway_reload, SWAY),
    Scenario("sway_hold_interrupted", "sway: another key during a hold loses the release; launches stop all the "
             "same", sway_hold_interrupted, SWAY),
    Scenario("gnome_leftovers", "GNOME: a crash's entries replaced at the next start, once each; a real press "
             "launches; SIGTERM leaves none; the user's entry untouched", gnome_leftovers, GNOME),
    Scenario("gnome_activate_refused", "GNOME: --activate refuses an id the list lacks, one GNOME holds (named in "
             "the box) and a malformed one; nothing launched; a bound id launches", gnome_activate_refused, GNOME),
    Scenario("gnome_activate_alone", "GNOME: --activate with no Keyvane running says so and launches nothing",
             gnome_activate_alone, GNOME),
]
