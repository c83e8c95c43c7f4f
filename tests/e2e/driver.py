#!/usr/bin/python3
"""Runs the end-to-end scenarios on one backend; started by run.sh inside the test display
(and, for Linux, the test D-Bus session). Prints one line per scenario and "N passed,
N failed"; exits non-zero on any failure."""
import argparse
import importlib
import os
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Failure  # noqa: E402
from scenarios import SCENARIOS as SHARED  # noqa: E402
from wayland_scenarios import SCENARIOS as WAYLAND  # noqa: E402

# Each backend runs the rows whose systems name its own, in this order.
SCENARIOS = SHARED + WAYLAND


# The backends and their variants by name: module and class. Each class says which system's
# scenarios it runs; modules load on demand (only Linux's needs the AT-SPI bindings). A variant
# is a small subclass with its own name here: the Linux program with another tray host is a
# subclass of Linux with its own TRAY_HOST (and `env` for the program), for instance.
BACKENDS = {
    "linux": ("linux.x11", "Linux"),
    "windows": ("windows.wine", "Windows"),
    "linux-installed": ("linux.installed", "LinuxInstalled"),
    "wayland": ("linux.wayland", "Wayland"),
    # Wayland mode against the portal stand-in behaving as each desktop does (portal.py).
    "wayland-kde527": ("linux.wayland", "WaylandKde527"),
    "wayland-kde6": ("linux.wayland", "WaylandKde6"),
    "wayland-gnome": ("linux.wayland", "WaylandGnome"),
    "wayland-hyprland": ("linux.wayland", "WaylandHyprland"),
    # Wayland mode on KDE Plasma's own compositor and portal (Debian 12's).
    "kde": ("linux.kde", "Kde"),
    # GNOME 43's own stack (Debian 12's): gnome-shell headless and its custom shortcuts.
    "gnome": ("linux.gnome", "Gnome"),
    # Keyvane's own bindings through sway's IPC, on sway itself (Debian 12's, headless).
    "sway": ("linux.sway", "Sway"),
}


def backend_class(name):
    if name not in BACKENDS:
        raise SystemExit("no backend %r (%s)" % (name, ", ".join(BACKENDS)))
    module, cls = BACKENDS[name]
    return getattr(importlib.import_module(module), cls)


def selected(system, only, flavour=None):
    """The rows of the system's table; for a Wayland backend, those of its portal's flavour."""
    rows = [s for s in SCENARIOS if system in s.systems and (flavour is None or flavour in s.flavours)]
    if not only:
        return rows
    names = [n for n in only.replace(",", " ").split() if n]
    unknown = [n for n in names if not any(n in s.name for s in rows)]
    if unknown:
        raise SystemExit("no scenario matches %s; %s has: %s" % (", ".join(unknown), system,
                                                                 " ".join(s.name for s in rows)))
    return [s for s in rows if any(n in s.name for n in names)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--backend", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--screenshots", required=True)
    ap.add_argument("--only", default="", help="scenario names (or parts of them), comma- or space-separated")
    a = ap.parse_args()

    cls = backend_class(a.backend)
    rows = selected(cls.system, a.only, getattr(cls, "FLAVOUR", None))
    if getattr(cls, "ONLY", None):  # a variant that runs some of its system's stories
        rows = [s for s in rows if s.name in cls.ONLY]
    b = cls(a.build, a.work, a.screenshots)
    passed = failed = 0
    t_all = time.monotonic()
    b.session_start()
    try:
        for s in rows:
            b.begin(s.name)
            t0 = time.monotonic()
            ok = False
            try:
                note = s.run(b)
                ok = True
                passed += 1
                print("PASS %-22s %s (%.1f s)%s" % (s.name, s.title, time.monotonic() - t0,
                                                     "\n     " + note if note else ""), flush=True)
            except Exception as ex:  # noqa: BLE001 - every failure is reported and counted
                failed += 1
                print("FAIL %-22s %s (%.1f s): %s" % (s.name, s.title, time.monotonic() - t0, ex), flush=True)
                if not isinstance(ex, Failure):
                    traceback.print_exc()
                subprocess.run(["import", "-window", "root", os.path.join(b.dir, "screen-at-failure.png")],
                               capture_output=True, timeout=60)
            finally:
                b.end(failed=not ok)
    finally:
        b.session_end()
    print("%d passed, %d failed in %.0f s (%s)" % (passed, failed, time.monotonic() - t_all, a.backend), flush=True)
    if os.path.exists(os.path.join(a.screenshots, "main.png")):
        print("screenshots in %s" % a.screenshots)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
