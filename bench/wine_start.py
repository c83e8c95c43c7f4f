#!/usr/bin/python3
"""The Windows program's start under Wine at several row counts: the time to its main window,
and until that window answers (its message loop runs), with no rows, 1,000 and 10,000 rows whose
files have icons, and 10,000 rows whose files are missing (no icons to fetch). Shows whether
the start grows with the rows as it should, in proportion, and no faster.

    python3 bench/wine_start.py [ROWS ...]      (build the bench and windows presets first)

Wine runs on a private Xvfb in a prefix of its own under build/windows, made the way the
end-to-end tests make theirs. REPEAT (default 3) sets the starts of each figure.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no caches in the source tree
import run  # noqa: E402  (the helpers of bench/run.py)

EXE = os.path.join(run.ROOT, "build", "windows", "bin", "keyvane.exe")
PREFIX = os.path.join(run.ROOT, "build", "windows", "bench-prefix")
REPEAT = int(os.environ.get("REPEAT", "3"))


def system32_files(missing=False):
    """200 programs and libraries of the prefix's system folder as Windows names them; or the
    same names in a folder that does not exist."""
    names = sorted(f for f in os.listdir(os.path.join(PREFIX, "drive_c", "windows", "system32"))
                   if f.endswith((".exe", ".dll", ".cpl")))[:200]
    return [("C:\\nonexistent\\" if missing else "C:\\windows\\system32\\") + n for n in names]


def main():
    counts = [int(a) for a in sys.argv[1:]] or [1000, 10000]
    if not os.path.isfile(EXE):
        raise SystemExit(f"missing {EXE}: build the windows preset first")
    tmp = tempfile.mkdtemp(prefix="keyvane-wine-")
    try:
        with run.Display() as x:
            env = dict(x.env, WINEPREFIX=PREFIX, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
            if not os.path.isfile(os.path.join(PREFIX, "system.reg")):
                subprocess.run(["wineboot", "-i"], env=dict(env, DISPLAY=""), check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                subprocess.run(["wineserver", "-w"], env=env, check=True)
            # One server for every start, already up, so that each start is the program's own
            # (and not one that an interrupted run left).
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
            subprocess.run(["wineserver", "-p"], env=env, check=True)
            try:
                subprocess.run(["wine", "cmd", "/c", "exit"], env=env, check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                cases = [("no rows", None)]
                cases += [(f"{n:,} rows", run.many_rows(n, system32_files())) for n in counts]
                cases += [(f"{counts[-1]:,} rows, files missing", run.many_rows(counts[-1], system32_files(True)))]
                t = {}
                for name, rows in cases:
                    folder = os.path.join(tmp, name.replace(" ", "_").replace(",", ""))
                    os.makedirs(folder)
                    shutil.copy(EXE, folder)
                    if rows is not None:
                        run.write_list(folder, rows)
                    # An argument that is no option: no About box at the start.
                    t[name] = run.time_to_window(["/usr/bin/wine", os.path.join(folder, "keyvane.exe"), "x"], env,
                                                 repeat=REPEAT)
            finally:
                subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    empty = t["no rows"][0]
    lines = [(f"start under Wine, {name}", f"{m / 1000:.2f} s, answers {a / 1000:.2f}", "-", "-")
             for name, (m, a) in t.items()]
    # In proportion: each row costs what it costs at the smallest count, or less.
    small, large = counts[0], counts[-1]
    per_small = (t[f"{small:,} rows"][0] - empty) / small
    per_large = (t[f"{large:,} rows"][0] - empty) / large
    lines.append((f"per row beyond the empty start, {small:,} / {large:,}", f"{per_small:.3f} / {per_large:.3f} ms",
                  "no more at more rows" + run.met(per_large <= per_small * 1.25),
                  "before the virtual list: 6.3 s at 1k, 41 s at 5k, 289 s at 20k rows"))
    run.report(f"Windows program under Wine (median of {REPEAT})", lines)


if __name__ == "__main__":
    sys.exit(main())
