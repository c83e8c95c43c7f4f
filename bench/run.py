#!/usr/bin/python3
"""Runs every benchmark of Keyvane and prints each figure beside its target and its floor.

Core figures come from Google Benchmark (build/bench). Whole-process figures run the Linux
program on a private Xvfb: idle cost, with no key down and with one key held, beside a bare
XQueryKeymap poller and an event-driven hotkey daemon, time to the main window, launch latency,
and the memory of a large load.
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

BENCH = os.path.join(ROOT, "build", "bench", "bench")
APP = os.path.join(ROOT, "build", "linux", "src", "platform", "linux", "keyvane")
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


def many_rows(n, folder="/usr/bin"):
    # Keys that nobody presses during the measurement; files of several kinds, or files that
    # do not exist (no icon to fetch).
    files = sorted(os.listdir(folder))[:200] if os.path.isdir(folder) else ["missing"]
    return [line(f"Shortcut {i}", os.path.join(folder, files[i % len(files)]), f"F{1 + i % 12}", mods=MODIFIERS)
            for i in range(n)]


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


def idle_and_held(x, env, tmp):
    """Keyvane beside the bare 10 ms poller and an event-driven daemon, each alone on the display:
    with no key down, then with one key held down the whole time."""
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
    folder = os.path.join(tmp, name)
    os.makedirs(folder)
    shutil.copy(APP, folder)
    if rows is not None:
        write_list(folder, rows)
    return os.path.join(folder, "keyvane")


def report(title, lines):
    print(f"\n{title}")
    for name, value, target, floor in lines:
        print(f"  {name:<44} {value:<22} target: {target:<28} floor: {floor}")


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
        ("hotkey walk, 1,000 rows, per row", f"{walk(1000):.1f} ns", "<= 30 ns", "-"),
        ("hotkey walk, 10,000 rows, per row", f"{walk(10000):.1f} ns", "<= 30 ns", "-"),
        ("key-state reads per tick, 1,000 rows", f"{res['BM_HotkeyWalk/1000']['key_reads_per_tick']:.0f}",
         "4 + distinct keys", "4 modifiers + 30 keys"),
        ("load 10,000-row list", f"{load:.2f} ms ({load / load_floor:.1f}x; CPU {cpu_load / cpu_floor:.1f}x)",
         "<= 3x floor", f"{load_floor:.3f} ms read + split lines"),
        ("save 10,000-row list", f"{save:.2f} ms ({save / save_floor:.1f}x)", "<= 3x floor",
         f"{save_floor:.3f} ms write + fsync + rename"),
        ("main window built, 0 / 1,000 / 10,000 rows",
         f"{ms('BM_BuildMainWindow/0'):.3f} / {ms('BM_BuildMainWindow/1000'):.1f} / "
         f"{ms('BM_BuildMainWindow/10000'):.1f} ms", "-", "icons from a counter"),
    ])


def whole_process():
    tmp = tempfile.mkdtemp(prefix="keyvane-bench-")
    try:
        with Display() as x:
            env = dict(x.env, HOME=tmp, XDG_RUNTIME_DIR=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
            idle_and_held(x, env, tmp)

            lines = []
            times = {}
            for n, folder, what in ((0, "", ""), (1000, "/usr/bin", ""), (10000, "/usr/bin", ""),
                                    (10000, "/nonexistent", ", files missing (no icons)")):
                exe = app_folder(tmp, f"start{n}{len(what)}", many_rows(n, folder) if n else None)
                samples = [float(run([os.path.join(BENCH, "time_to_window"), main_window_title(), exe, "x"], env=env))
                           for _ in range(5)]
                times[(n, what)] = statistics.median(samples)
                lines.append((f"start to main window, {n:,} rows{what}", f"{times[(n, what)]:.0f} ms",
                              "10k: <= 2x empty + icons", "first tick follows within 10 ms"))
            report("Start-up (median of 5)", lines)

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
                ("latency", f"{med:.0f} ms ({med - 350:.0f} ms beyond 350)", "350 + 1 tick + spawn",
                 "350 ms pause")])

        big = os.path.join(tmp, "big.list")
        with open(big, "wb") as out:
            one = line("A fairly long name for a shortcut", "C:\\Program Files\\Tool\\tool.exe", "F7")
            out.write(listfile(*[one] * (50 * 1024 * 1024 // (len(one) + 2))))
        commas = os.path.join(tmp, "commas.list")
        with open(commas, "wb") as out:
            out.write(b"," * 1000000)
        lines = []
        for name, path, target in (("50 MB list", big, "<= 3x the file"),
                                   ("line of a million commas (1 MB)", commas, "small multiple of the file")):
            size, rss = map(int, run([os.path.join(BENCH, "list_rss"), path]).split())
            lines.append((f"peak RSS loading a {name}", f"{rss / 1024:.0f} MiB ({rss * 1024 / size:.1f}x file)",
                          target, "-"))
        report("Memory of a load", lines)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "deps.sh"), "test"], check=True)
    subprocess.run(["apt-get", "install", "-y", "-qq", "sxhkd"], stdout=subprocess.DEVNULL)
    for preset in ("bench", "linux"):
        subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", os.path.join("build", preset), "-j2"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    print(f"Machine: {os.cpu_count()} cores, {run(['uname', '-m']).strip()}, "
          f"{open('/proc/cpuinfo').read().split('model name')[1].split(':')[1].splitlines()[0].strip()}")
    core()
    whole_process()


if __name__ == "__main__":
    sys.exit(main())
