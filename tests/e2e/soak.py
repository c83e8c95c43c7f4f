"""A day of use in one run: launches through a shortcut and saves through the windows, with
what the program holds measured before and after.

The saves come in rounds of four, each through the windows as a user makes it: an edit of the
first row, an add (the editor keeps the edited row's values, so OK adds a copy), a delete of
the first row, and an import of the starting list. A round ends with the table it began with,
so that the counts of icons, windows and handles must come back to where they were. Between
rounds a shortcut is held until its row has launched its share of the launches.

The test command runs a short version (seconds); KEYVANE_SOAK=full runs 2,000 launches and
500 saves (about half an hour on Linux and under Wine alike); KEYVANE_SOAK=LAUNCHES,SAVES any other amount.
KEYVANE_SOAK_TRACE=1 prints the resources after every round.
"""
import os
import time

from harness import Failure, check, keysyms, read, wait
from listfile import line, listfile

SHORT = (10, 8)
FULL = (2000, 500)
SAVES_PER_ROUND = 4

# Counts that must come back exactly once the launched programs have ended.
EXACT = ("fds", "threads", "children", "zombies", "gdi_objects", "handles", "windows", "gui_gdi", "gui_user",
         "handle_count")
# Heap memory moves with the allocator, and under Wine with its own heaps and the libraries that
# a file dialog loads and drops: compared as the lowest figure of each half of the run, within
# this much.
MEMORY_NOISE_KB = 2048


def amounts():
    asked = os.environ.get("KEYVANE_SOAK", "")
    if asked == "full":
        return FULL
    if "," in asked:
        launches, saves = (int(n) for n in asked.split(","))
        return launches, saves
    return SHORT


def edit_first_row(b, p, main, name):
    wait(lambda: b.enabled(main, "Edit..."), 20, "Edit... enabled")
    b.press(main, "Edit...")
    ed = b.window(p, "Add shortcut")
    b.focus_field(ed, "Name:")
    b.keys("Home", "shift+End")
    b.type(name)
    b.keys("Return")
    return ed


def one_round(b, p, f, main, base_path, rows, n):
    """Four saves through the windows; the list is `rows` again at the end."""
    others = rows[1:]
    edited = line("Soak %d" % n, f.probe, "1", ("Ctrl",))
    steps = [listfile(edited, *others), listfile(edited, *others, edited), listfile(*others, edited),
             listfile(*rows)]

    def saved(i):
        wait(lambda: f.read_list() == steps[i], 60, "save %d of round %d, not %r" % (i + 1, n, f.read_list()))

    ed = edit_first_row(b, p, main, "Soak %d" % n)
    saved(0)
    b.wait_closed(ed)

    b.press(main, "Add...")
    ed = b.window(p, "Add shortcut")
    b.focus(ed)
    b.keys("Return")
    saved(1)
    b.wait_closed(ed)

    b.press(main, "Delete")
    box = b.window(p, "Delete")
    b.press(box, "Yes")
    saved(2)
    b.wait_closed(box)

    b.press(main, "Options...")
    opt = b.window(p, "Options")
    b.press(opt, "Import shortcuts...")
    b.file_dialog(p, "Import shortcuts...", base_path)
    saved(3)
    b.press(opt, "Cancel")
    b.wait_closed(opt)
    return 4


def launch(b, f, keys, count):
    """Holds the keys until `count` more launches have come."""
    if count <= 0:
        return
    before = len(b.launches(f))
    with b.hold(keys):
        wait(lambda: len(b.launches(f)) >= before + count, 60 + 3 * count, "%d launches" % count, interval=0.2)


def quiet_resources(b, p, f):
    """The program's resources once no launch has come for a while and the launched programs
    have ended."""
    n = -1
    while len(b.launches(f)) != n:
        n = len(b.launches(f))
        time.sleep(2)
    wait(lambda: b.resources(p).get("children", 0) == 0, 60, "the launched programs to end")
    return b.resources(p)


def soak(b, caption):
    """`caption`: the main window's."""
    launches, saves = amounts()
    rounds = max(2, -(-saves // SAVES_PER_ROUND))
    f = b.folder()
    rows = [line("Soak base", f.probe, "1", ("Ctrl",)), line("Launcher", f.probe, "2", ("Ctrl",), "soak"),
            line("Other", f.probe, "3", ("Ctrl",))]
    base = listfile(*rows)
    base_path = b.path("base.list")
    with open(base_path, "wb") as o:
        o.write(base)
    f.write_list(base)
    keys = keysyms(("Ctrl",), "2")
    t0 = time.monotonic()
    p = b.start(f, "x")
    main = b.window(p, caption, timeout=120)
    at_start = quiet_resources(b, p, f)

    # A warm-up round: caches that fill once (fonts, dialogs, icons) fill here.
    launch(b, f, keys, 2)
    one_round(b, p, f, main, base_path, rows, 0)
    warm = quiet_resources(b, p, f)
    launched_before = len(b.launches(f))
    saved = 0
    samples = [warm]
    for n in range(1, rounds + 1):
        launch(b, f, keys, launches * n // rounds - (len(b.launches(f)) - launched_before))
        saved += one_round(b, p, f, main, base_path, rows, n)
        check(p.alive(), "the program ended in round %d" % n)
        samples.append(b.resources(p))
        if os.environ.get("KEYVANE_SOAK_TRACE"):
            print("     round %d: %r" % (n, samples[-1]), flush=True)
    after = quiet_resources(b, p, f)
    samples.append(after)
    launched = len(b.launches(f)) - launched_before
    for launch_ in b.launches(f):
        check(launch_.args == ["soak"], "a launch with %r" % launch_.args)
    check(read(f.list) == base, "the list is not the starting list")

    half = len(samples) // 2
    memory = {k: (min(s[k] for s in samples[:half]), min(s[k] for s in samples[half:]))
              for k in ("anon_kb", "rss_kb") if k in after}
    figures = "; ".join("%s %s -> %s -> %s" % (k, at_start.get(k), warm[k], after[k]) for k in sorted(after)
                        if k in warm)
    note = ("%d launches, %d saves in %.0f s; start -> after warm-up -> end: %s; lowest memory of the first and "
            "second half: %s" % (launched, saved, time.monotonic() - t0, figures,
                                 ", ".join("%s %d -> %d" % (k, a, z) for k, (a, z) in sorted(memory.items()))))
    leaks = [k for k in EXACT if after.get(k, 0) > warm.get(k, 0)]
    if after.get("zombies", 0) or after.get("children", 0):
        leaks.append("children")
    # Wine's own file dialog keeps one registry key open for every file chosen in it (a program
    # of a few lines that only calls GetOpenFileNameW does the same): one import a round.
    if after.get("key_handles", 0) > warm.get("key_handles", 0) + rounds * b.KEYS_KEPT_BY_FILE_DIALOG:
        leaks.append("key_handles")
    if "anon_kb" in memory and memory["anon_kb"][1] - memory["anon_kb"][0] > MEMORY_NOISE_KB:
        leaks.append("anon_kb")
    if leaks:
        raise Failure("grew: %s; %s" % (", ".join(leaks), note))
    return note
