#!/usr/bin/python3
"""Runs every benchmark of Keyvane and prints each figure beside its target and what it is
measured against, from one run.

Core figures come from Google Benchmark (build/bench). Whole-process figures run the Linux
program of the same build (Release) on a private Xvfb: idle cost, with no key down and with one
key held, beside a bare XQueryKeymap poller and an event-driven hotkey daemon; time to the main
window, with no rows, with many, with many whose files are missing (no icons to fetch) and with a
line of a million commas; memory at rest beside a minimal Qt tray program built the same way;
launch latency; the cost of one `--activate` (the command of GNOME's entries) beside a bare
process start. Then the grid's own memory at several row counts, a portal's answer listing
300,000 shortcuts, and the memory of large loads.
IDLE_SECONDS (default 60) sets the length of each idle measurement.
"""
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from listfile import MODIFIERS, line, listfile  # noqa: E402  (the tests' list builder)

BUILD = os.path.join(ROOT, "build", "bench")
BENCH = os.path.join(BUILD, "bench")
APP = os.path.join(BUILD, "src", "platform", "linux", "keyvane")
IDLE = int(os.environ.get("IDLE_SECONDS", "60"))
TICKS = os.sysconf("SC_CLK_TCK")


def main_window_title():
    """The main window's caption: the name and the version of project() in CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return "Keyvane " + re.search(r"project\(\s*Keyvane\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, text=True, capture_output=True, **kw).stdout


def write_list(folder, lines):
    with open(os.path.join(folder, "shortcut.list"), "wb") as out:
        out.write(listfile(*lines))


def usr_bin(missing=False):
    """200 programs of /usr/bin, files of several kinds; or the same names in a folder that does
    not exist (no icon to fetch)."""
    return [os.path.join("/nonexistent" if missing else "/usr/bin", f) for f in sorted(os.listdir("/usr/bin"))[:200]]


def many_rows(n, files=None):
    """n rows over `files` in turn (by default usr_bin()), with keys that nobody presses during
    a measurement."""
    files = files or usr_bin()
    return [line(f"Shortcut {i}", files[i % len(files)], f"F{1 + i % 12}", mods=MODIFIERS) for i in range(n)]


def cpu_and_wakeups(pid):
    """CPU seconds of a process, and the context switches (wakeups) of each of its threads."""
    with open(f"/proc/{pid}/stat") as f:
        parts = f.read().rsplit(")", 1)[1].split()
    cpu = (int(parts[11]) + int(parts[12])) / TICKS
    switches = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches[tid] = switches.get(tid, 0) + int(line.split()[1])
        except FileNotFoundError:
            pass
    return cpu, switches


def woken(before, after):
    """Wakeups between two readings: those of the threads that lived on, and all of new ones.
    A thread that ended in between (a pool's idle worker) takes its last ones with it."""
    return sum(n - before.get(tid, 0) for tid, n in after.items())


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM"):
                return int(line.split()[1])
    return 0


class Display:
    def __enter__(self):
        # A server that does not answer is started again: on a shared machine another one may
        # take the same display number at the same moment.
        for _ in range(3):
            r, w = os.pipe()
            self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten",
                                          "tcp"], pass_fds=[w], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(w)
            num = os.read(r, 16).decode().strip()
            os.close(r)
            self.env = dict(os.environ, DISPLAY=":" + num)
            self.env.pop("WAYLAND_DISPLAY", None)
            for _ in range(100):
                if subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0:
                    return self
                time.sleep(0.1)
            self.__exit__()
        raise RuntimeError("Xvfb did not come up")

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def start(cmd, env, cwd=None):
    return subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def idle_cost(xvfb, proc):
    """CPU-s per minute of the process and of the X server, their wakeups per second, and the
    process's peak RSS, over IDLE seconds after start-up."""
    time.sleep(5)  # past start-up
    if proc.poll() is not None:
        raise RuntimeError(f"{proc.args[0]} ended at start with code {proc.returncode}")
    c0, w0 = cpu_and_wakeups(proc.pid)
    x0, xw0 = cpu_and_wakeups(xvfb.proc.pid)
    time.sleep(IDLE)
    c1, w1 = cpu_and_wakeups(proc.pid)
    x1, xw1 = cpu_and_wakeups(xvfb.proc.pid)
    rss = peak_rss_kib(proc.pid)
    per_min = 60.0 / IDLE
    return (c1 - c0) * per_min, (x1 - x0) * per_min, woken(w0, w1) / IDLE, rss, woken(xw0, xw1) / IDLE


def held_cost(xvfb, proc, env):
    """idle_cost with one key (no row's key) held down the whole time."""
    holder = subprocess.Popen([os.path.join(BENCH, "press_key"), "q", str((IDLE + 6) * 1000)], env=env,
                              stdout=subprocess.DEVNULL, start_new_session=True)
    try:
        return idle_cost(xvfb, proc)
    finally:
        try:
            holder.wait(timeout=60)  # it lets the key go itself; the server would keep it down
        except subprocess.TimeoutExpired:
            stop(holder)


def start_tray(env):
    return start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                  "--heighttype", "pixel", "--height", "24"], env)


def idle_and_held(x, env, tmp):
    """Keyvane beside the bare 10 ms poller and an event-driven daemon, each alone on the display
    but for an XEmbed tray (Keyvane's window is hidden in it, as designed; without a tray it
    would stay minimised on the taskbar): with no key down, then with one key held down the
    whole time."""
    tray = start_tray(env)
    try:
        measure_idle_and_held(x, env, tmp)
    finally:
        stop(tray)


def measure_idle_and_held(x, env, tmp):
    runs = {}
    exe = app_folder(tmp, "idle", many_rows(100))
    programs = [("Keyvane, 100 rows, hidden", [exe, "/auto"]),
                ("bare 10 ms XQueryKeymap poller", [os.path.join(BENCH, "keymap_poller")])]
    sx = shutil.which("sxhkd")
    if sx:
        conf = os.path.join(tmp, "sxhkdrc")
        with open(conf, "w") as c:
            c.write("ctrl + shift + n\n\ttrue\nalt + F4\n\ttrue\nsuper + e\n\ttrue\n")
        programs.append(("event-driven hotkey daemon, 3 bindings", [sx, "-c", conf]))
    for name, cmd in programs:
        for held in (False, True):
            p = start(cmd, env)
            try:
                runs[(name, held)] = held_cost(x, p, env) if held else idle_cost(x, p)
            finally:
                stop(p)
    fmt = lambda m: f"{m[0]:.3f}+{m[1]:.3f} CPU-s/min, {m[2]:.2f}+{m[4]:.2f}/s"
    total = lambda m: m[0] + m[1]
    keyvane, poller = programs[0][0], programs[1][0]
    others = lambda held: "; ".join(f"{fmt(runs[(n, held)])} ({n.split(',')[0]})" for n, _ in programs[1:])
    idle, busy = runs[(keyvane, False)], runs[(keyvane, True)]
    idle_ok = total(idle) <= 0.02 and idle[2] + idle[4] <= 0.2
    busy_ok = total(busy) <= total(runs[(poller, True)])
    report(f"Idle cost ({IDLE} s each, one program at a time on Xvfb; own + X server)", [
        (f"{keyvane}, no key down", fmt(idle), "<= 0.02 CPU-s/min, <= 0.2/s" + (" (met)" if idle_ok else " (MISSED)"),
         others(False)),
        (f"{keyvane}, one key held down", fmt(busy), "<= bare poller" + (" (met)" if busy_ok else " (MISSED)"),
         others(True)),
        ("Keyvane peak RSS", f"{idle[3] / 1024:.1f} MiB", "-",
         f"{runs[(poller, False)][3] / 1024:.1f} MiB (bare poller)"),
    ])


def app_folder(tmp, name, rows):
    """A folder with its own copy of the program and, unless `rows` is None, a list: lines, or
    the list's bytes as they are."""
    folder = os.path.join(tmp, name)
    os.makedirs(folder)
    shutil.copy(APP, folder)
    if isinstance(rows, bytes):
        with open(os.path.join(folder, "shortcut.list"), "wb") as out:
            out.write(rows)
    elif rows is not None:
        write_list(folder, rows)
    return os.path.join(folder, "keyvane")


def met(ok):
    return " (met)" if ok else " (MISSED)"


def report(title, lines):
    print(f"\n{title}")
    for name, value, target, floor in lines:
        print(f"  {name:<46} {value:<24} target: {target:<38} against: {floor}")


def core():
    out = run([os.path.join(BENCH, "core_bench"), "--benchmark_format=json", "--benchmark_repetitions=5",
               "--benchmark_report_aggregates_only=true"])
    res = {b["run_name"]: b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}
    ms = lambda name: res[name]["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[res[name]["time_unit"]]
    walk = lambda n: res[f"BM_HotkeyWalk/{n}"]["ns_per_row"] * 1e9  # the counter is in seconds
    load, load_floor = ms("BM_LoadList"), ms("BM_LoadFloor_ReadAndSplitLines")
    # CPU time too: on a shared machine it is steadier than the time on the clock.
    cpu_load, cpu_floor = res["BM_LoadList"]["cpu_time"], res["BM_LoadFloor_ReadAndSplitLines"]["cpu_time"]
    save, save_floor = ms("BM_SaveList"), ms("BM_SaveFloor_WriteSyncRename")
    report("Core (Google Benchmark, median of 5)", [
        ("hotkey walk, 1,000 rows, per row", f"{walk(1000):.1f} ns", "<= 30 ns" + met(walk(1000) <= 30), "-"),
        ("hotkey walk, 10,000 rows, per row", f"{walk(10000):.1f} ns", "<= 30 ns" + met(walk(10000) <= 30), "-"),
        ("key-state reads per tick, 1,000 rows", f"{res['BM_HotkeyWalk/1000']['key_reads_per_tick']:.0f}",
         "4 + distinct keys", "4 modifiers + 30 keys"),
        ("load 10,000-row list", f"{load:.2f} ms ({load / load_floor:.1f}x; CPU {cpu_load / cpu_floor:.1f}x)",
         "<= 3x floor" + met(load <= 3 * load_floor), f"{load_floor:.3f} ms read + split lines"),
        ("save 10,000-row list", f"{save:.2f} ms ({save / save_floor:.1f}x)",
         "<= 3x floor" + met(save <= 3 * save_floor), f"{save_floor:.3f} ms write + fsync + rename"),
        ("main window built, 0 / 1,000 / 10,000 rows",
         f"{ms('BM_BuildMainWindow/0'):.3f} / {ms('BM_BuildMainWindow/1000'):.1f} / "
         f"{ms('BM_BuildMainWindow/10000'):.1f} ms", "-", "icons from a counter"),
    ])


def time_to_window(cmd, env, title=None, repeat=5):
    """Medians of `repeat` starts: milliseconds until the main window is mapped, and until its
    program answers a ping there (its event loop runs)."""
    samples = [run([os.path.join(BENCH, "time_to_window"), title or main_window_title(), *cmd], env=env).split()
               for _ in range(repeat)]
    return statistics.median(float(s[0]) for s in samples), statistics.median(float(s[1]) for s in samples)


def start_up(env, tmp):
    """Time to the main window: with no rows; with 10,000 beside the same rows whose files are
    missing, so that the icons' cost shows apart; with a line of a million commas."""
    t = {}
    for key, rows in (("empty", None), ("1k", many_rows(1000)), ("10k", many_rows(10000)),
                      ("10k missing", many_rows(10000, usr_bin(missing=True))), ("commas", b"," * 1000000)):
        # An argument that is no option: no About box at the start, nothing else changes.
        t[key] = time_to_window([app_folder(tmp, "start " + key, rows), "x"], env)
    empty, full, bare = t["empty"][0], t["10k"][0], t["10k missing"][0]
    icons = max(0.0, full - bare)
    limit = 1.5 * empty + icons
    commas_mapped, commas_answered = t["commas"]
    report("Start-up (median of 5; mapped, and answering a ping)", [
        ("start to main window, 0 / 1,000 rows", f"{empty:.0f} / {t['1k'][0]:.0f} ms", "-",
         "first tick follows within 10 ms"),
        ("start to main window, 10,000 rows", f"{full:.0f} ms",
         f"<= 1.5x empty + icons = {limit:.0f} ms" + met(full <= limit),
         f"empty {empty:.0f} ms; icons {icons:.0f} ms (= 10,000 rows - the same, files missing)"),
        ("... 10,000 rows whose files are missing", f"{bare:.0f} ms", f"<= 1.5x empty = {1.5 * empty:.0f} ms",
         "no icons to fetch"),
        ("start with a line of a million commas", f"{commas_mapped:.0f} ms, answers {commas_answered:.0f}",
         "<= 2000 ms, answering" + met(commas_answered <= 2000), f"empty {empty:.0f} / {t['empty'][1]:.0f} ms"),
    ])


def settled_peak_rss_kib(proc):
    """The peak RSS once a started program has settled: unchanged for 3 s, 5 s after the start
    at the earliest (a minute at the most)."""
    time.sleep(5)
    peak, since, deadline = peak_rss_kib(proc.pid), time.monotonic(), time.monotonic() + 60
    while time.monotonic() - since < 3 and time.monotonic() < deadline:
        time.sleep(0.5)
        if proc.poll() is not None:
            raise RuntimeError(f"{proc.args[0]} ended at start with code {proc.returncode}")
        now = peak_rss_kib(proc.pid)
        if now != peak:
            peak, since = now, time.monotonic()
    return peak


def at_rest(env, tmp):
    """Peak RSS at rest, one program at a time beside an XEmbed tray: Keyvane with /auto (its
    window shown and put away into the tray) beside the minimal Qt tray program of the same
    build, which shows a window of the same kind once and hides it."""
    tray = start_tray(env)
    try:
        rss = {}
        for name, cmd in (("floor", [os.path.join(BENCH, "tray_at_rest"), "shown-once"]),
                          ("never shown", [os.path.join(BENCH, "tray_at_rest")]),
                          (100, [app_folder(tmp, "rest 100", many_rows(100)), "/auto"]),
                          (10000, [app_folder(tmp, "rest 10000", many_rows(10000)), "/auto"])):
            p = start(cmd, env)
            try:
                rss[name] = settled_peak_rss_kib(p) / 1024
            finally:
                stop(p)
    finally:
        stop(tray)
    floor = rss["floor"]
    against = f"{floor:.1f} MiB (Qt tray program; {rss['never shown']:.1f} never shown)"
    report("Memory at rest (peak RSS, hidden in an XEmbed tray)", [
        (f"Keyvane, {n:,} rows", f"{rss[n]:.1f} MiB (+{rss[n] - floor:.1f})",
         f"<= floor + {limit} MiB" + met(rss[n] <= floor + limit), against) for n, limit in ((100, 3), (10000, 10))
    ])


def launch_latency(env, tmp):
    exe = app_folder(tmp, "latency", [line("Probe", os.path.join(BENCH, "launch_probe"), "F9",
                                           params=os.path.join(tmp, "probe.txt"))])
    p = start([exe, "/auto"], env)
    time.sleep(3)
    out = os.path.join(tmp, "probe.txt")
    lat = []
    for _ in range(5):
        before = open(out).read().split() if os.path.exists(out) else []
        pressed = int(run([os.path.join(BENCH, "press_key"), "F9", "450"], env=env))
        deadline = time.time() + 10
        while time.time() < deadline:
            now = open(out).read().split() if os.path.exists(out) else []
            if len(now) > len(before):
                lat.append((int(now[-1]) - pressed) / 1e6)
                break
            time.sleep(0.05)
        time.sleep(1)
    stop(p)
    med = statistics.median(lat) if lat else float("nan")
    report("Launch latency (key down to the started program's first instruction, median of 5)", [
        ("latency", f"{med:.0f} ms ({med - 350:.0f} ms beyond 350)", "350 + 1 tick + spawn", "350 ms pause")])


def activation_cost(env, tmp):
    """One `keyvane-activate --activate <id>`, the command that GNOME's entries run at the key
    repeat rate while the keys are held, answered by a running instance; beside a bare process
    start, and `keyvane --activate`, the same from the program itself, which loads Qt's
    libraries first (bound at once, as the hardened builds link them with -z now)."""
    exe = app_folder(tmp, "activate", [line("Probe", "/bin/true", "K", ("Shift", "Ctrl"))])
    helper = os.path.join(os.path.dirname(APP), "keyvane-activate")
    socket = os.path.join(env["XDG_RUNTIME_DIR"], "Keyvane.socket")
    # GNOME's source forced, over GSettings' memory backend: the instance's end of the channel
    # without a desktop.
    p = start([exe, "/auto"], dict(env, KEYVANE_KEYS="gnome", GSETTINGS_BACKEND="memory"))
    try:
        deadline = time.time() + 30
        while not os.path.exists(socket) and time.time() < deadline:
            time.sleep(0.1)
        spawn = os.path.join(BENCH, "spawn_time")
        times = lambda n, cmd, e=env: [int(v) / 1000 for v in run([spawn, str(n), *cmd], env=e).split()]
        bare = times(500, ["/bin/true"])
        fast = times(500, [helper, "--activate", "shift-ctrl-k"])
        whole = times(50, [exe, "--activate", "shift-ctrl-k"], dict(env, LD_BIND_NOW="1"))
    finally:
        stop(p)
    report("One activation through the channel (median and 90th percentile of calls one after another)", [
        ("keyvane-activate --activate <id>", f"{fast[0]:.1f} / {fast[1]:.1f} ms ({fast[0] - bare[0]:+.1f} ms against "
         "a bare start)", "<= 5 ms" + met(fast[0] <= 5),
         f"bare process start (/bin/true) {bare[0]:.1f} / {bare[1]:.1f} ms"),
        ("keyvane --activate <id>, its libraries bound at once", f"{whole[0]:.1f} / {whole[1]:.1f} ms", "-",
         "the same call, after loading Qt and the libraries it brings"),
    ])


def grid_memory():
    """The grid's own heap at several row counts, beside a bare table view over a model of as
    many empty rows: what the toolkit's view itself keeps per row."""
    counts = (100, 10000, 100000)
    own, bare = {}, {}
    for n in counts:
        own[n] = int(run([os.path.join(BENCH, "grid_memory"), str(n)]).split()[1]) / 1024
        bare[n] = int(run([os.path.join(BENCH, "grid_memory"), str(n), "bare"]).split()[1]) / 1024
    first, last = counts[0], counts[-1]
    per_row = lambda m: (m[last] - m[first]) * 1024 / (last - first)
    report("The grid's own memory (heap once built and painted at the top and the bottom)", [
        ("grid, 100 / 10,000 / 100,000 rows", " / ".join(f"{own[n]:.0f}" for n in counts) + " KiB",
         f"independent of the rows" + met(own[last] <= own[first] * 1.1),
         f"{per_row(own):.1f} B a row"),
        ("bare table view, as many empty rows", " / ".join(f"{bare[n]:.0f}" for n in counts) + " KiB", "-",
         f"{per_row(bare):.1f} B a row; the grid beyond it: "
         + " / ".join(f"{own[n] - bare[n]:.0f}" for n in counts) + " KiB"),
    ])


def portal_answer():
    """The portal client over a BindShortcuts answer that lists 300,000 shortcuts for a list of
    ten: read as far as ten asked shortcuts could need, and matched by id."""
    out = run(["dbus-run-session", "--", os.path.join(BENCH, "portal_answer"), "300000"])
    m = re.search(r"read in ([0-9.]+) ms, matched \(\d+ granted\) in ([0-9.]+) ms", out)
    read_ms, match_ms = float(m.group(1)), float(m.group(2))
    report("A portal's answer listing 300,000 shortcuts for a list of ten", [
        ("read and matched", f"{read_ms + match_ms:.1f} ms", "no pause the user sees (< 100 ms)"
         + met(read_ms + match_ms < 100), "reading all of it takes Qt's D-Bus over a second"),
    ])


def load_memory(tmp):
    big = os.path.join(tmp, "big.list")
    with open(big, "wb") as out:
        one = line("A fairly long name for a shortcut", "C:\\Program Files\\Tool\\tool.exe", "F7")
        out.write(listfile(*[one] * (50 * 1024 * 1024 // (len(one) + 2))))
    commas = os.path.join(tmp, "commas.list")
    with open(commas, "wb") as out:
        out.write(b"," * 1000000)
    # The program itself, before any list: a 0-byte list loads nothing.
    empty = os.path.join(tmp, "empty.list")
    open(empty, "wb").close()
    alone = int(run([os.path.join(BENCH, "list_rss"), empty]).split()[1])
    lines = []
    for name, path, factor in (("50 MB list", big, 3), ("line of a million commas (1 MB)", commas, None)):
        size, rss = map(int, run([os.path.join(BENCH, "list_rss"), path]).split())
        ratio = rss * 1024 / size
        target = f"<= {factor}x the file" + met(ratio <= factor) if factor else "small multiple of the file"
        lines.append((f"peak RSS loading a {name}", f"{rss / 1024:.1f} MiB ({ratio:.1f}x file)", target,
                      f"{alone / 1024:.1f} MiB with a 0-byte list"))
    report("Memory of a load", lines)


def whole_process():
    tmp = tempfile.mkdtemp(prefix="keyvane-bench-")
    try:
        with Display() as x:
            env = dict(x.env, HOME=tmp, XDG_RUNTIME_DIR=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
            idle_and_held(x, env, tmp)
            start_up(env, tmp)
            at_rest(env, tmp)
            launch_latency(env, tmp)
            activation_cost(env, tmp)
        grid_memory()
        portal_answer()
        load_memory(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "deps.sh"), "test"], check=True)
    subprocess.run(["apt-get", "install", "-y", "-qq", "sxhkd"], stdout=subprocess.DEVNULL)
    # The program measured is the one of this build, built the same way as the programs it is
    # measured against.
    subprocess.run(["cmake", "--preset", "bench"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j2"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    print(f"Machine: {os.cpu_count()} cores, {run(['uname', '-m']).strip()}, "
          f"{open('/proc/cpuinfo').read().split('model name')[1].split(':')[1].splitlines()[0].strip()}")
    core()
    whole_process()


if __name__ == "__main__":
    sys.exit(main())
