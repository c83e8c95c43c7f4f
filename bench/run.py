#!/usr/bin/python3
"""Runs every benchmark of Keyvane and prints each figure beside its target and its floor.

Core figures come from Google Benchmark (build/bench). Whole-process figures run the Linux
program on a private Xvfb: idle cost beside a bare XQueryKeymap poller and an event-driven
hotkey daemon, time to the main window, launch latency, and the memory of a large load.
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
    """CPU seconds and context switches (wakeups) of every thread of a process."""
    with open(f"/proc/{pid}/stat") as f:
        parts = f.read().rsplit(")", 1)[1].split()
    cpu = (int(parts[11]) + int(parts[12])) / TICKS
    switches = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass
    return cpu, switches


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM"):
                return int(line.split()[1])
    return 0


class Display:
    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                     pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(w)
        num = os.read(r, 16).decode().strip()
        os.close(r)
        self.env = dict(os.environ, DISPLAY=":" + num)
        self.env.pop("WAYLAND_DISPLAY", None)
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0:
                return self
            time.sleep(0.1)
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
    time.sleep(5)  # past start-up
    if proc.poll() is not None:
        raise RuntimeError(f"{proc.args[0]} ended at start with code {proc.returncode}")
    c0, w0 = cpu_and_wakeups(proc.pid)
    x0, _ = cpu_and_wakeups(xvfb.proc.pid)
    time.sleep(IDLE)
    c1, w1 = cpu_and_wakeups(proc.pid)
    x1, _ = cpu_and_wakeups(xvfb.proc.pid)
    rss = peak_rss_kib(proc.pid)
    per_min = 60.0 / IDLE
    return (c1 - c0) * per_min, (x1 - x0) * per_min, (w1 - w0) / IDLE, rss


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
    save, save_floor = ms("BM_SaveList"), ms("BM_SaveFloor_WriteSyncRename")
    report("Core (Google Benchmark, median of 5)", [
        ("hotkey walk, 1,000 rows, per row", f"{walk(1000):.1f} ns", "<= 30 ns", "-"),
        ("hotkey walk, 10,000 rows, per row", f"{walk(10000):.1f} ns", "<= 30 ns", "-"),
        ("key-state reads per tick, 1,000 rows", f"{res['BM_HotkeyWalk/1000']['key_reads_per_tick']:.0f}",
         "4 + distinct keys", "4 modifiers + 30 keys"),
        ("load 10,000-row list", f"{load:.2f} ms ({load / load_floor:.1f}x)", "<= 3x floor",
         f"{load_floor:.3f} ms read + split lines"),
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
            lines = []
            exe = app_folder(tmp, "idle", many_rows(100))
            p = start([exe, "/auto"], env)
            k = idle_cost(x, p)
            stop(p)
            p = start([os.path.join(BENCH, "keymap_poller")], env)
            f = idle_cost(x, p)
            stop(p)
            sx = shutil.which("sxhkd")
            if sx:
                conf = os.path.join(tmp, "sxhkdrc")
                with open(conf, "w") as c:
                    c.write("ctrl + shift + n\n\ttrue\nalt + F4\n\ttrue\nsuper + e\n\ttrue\n")
                p = start([sx, "-c", conf], env)
                s = idle_cost(x, p)
                stop(p)
            fmt = lambda m: f"{m[0]:.2f}+{m[1]:.2f} CPU-s/min, {m[2]:.0f}/s"
            lines.append(("Keyvane, 100 rows, hidden (own + X server)", fmt(k), "<= floor; stretch half",
                          fmt(f) + " (bare poller)"))
            if sx:
                lines.append(("event-driven hotkey daemon, 3 bindings", fmt(s), "-", "-"))
            lines.append(("Keyvane peak RSS", f"{k[3] / 1024:.1f} MiB", "-", f"{f[3] / 1024:.1f} MiB (bare poller)"))
            report(f"Idle cost ({IDLE} s each, Xvfb)", lines)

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
        for name, path in (("50 MB list", big), ("line of a million commas (1 MB)", commas)):
            size, rss = map(int, run([os.path.join(BENCH, "list_rss"), path]).split())
            lines.append((f"peak RSS loading a {name}", f"{rss / 1024:.0f} MiB ({rss * 1024 / size:.1f}x file)",
                          "small multiple of the file", "-"))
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
