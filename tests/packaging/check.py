#!/usr/bin/python3
"""Proves the downloads that scripts/package.sh leaves in dist/, installed as users install
them: the .deb unpacked into a scratch root and started on a private Xvfb, the portable
tarball unpacked and started, the Windows zip opened, and the setup program installed,
installed over, and uninstalled under Wine in a prefix of its own.

Usage: tests/packaging/check.py [dist folder]
Prints PASS or FAIL per check and "N passed, N failed"; exits non-zero on any failure.
Everything waits for events (a window, a file, a process ending) with generous time-outs,
and every process it starts is ended.
"""
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import traceback
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TIMEOUT = 120  # seconds for anything to happen; the machine may be busy
# The end-to-end tests' helpers and list builder.
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True
from harness import Failure, check, read, wait  # noqa: E402
from listfile import line, listfile  # noqa: E402


def run(cmd, timeout=300, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, **kw)


def project_version():
    """The one version, as CMakeLists.txt spells it."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        m = re.search(r"project\(\s*Keyvane\s+VERSION\s+([0-9.]+)", f.read())
    check(m, "no project(VERSION) in CMakeLists.txt")
    return m.group(1)


def desktop_key(path, key):
    with open(path) as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n")[len(key) + 1:]
    return None


# --- processes and the display -----------------------------------------------------------

class Processes:
    """Every process started here, each in a session of its own, ended by stop_all."""

    def __init__(self):
        self.procs = []

    def start(self, cmd, env, cwd=None, log=None):
        out = open(log, "ab") if log else subprocess.DEVNULL
        p = subprocess.Popen(cmd, env=env, cwd=cwd, start_new_session=True, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=out)
        if log:
            out.close()
        self.procs.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        p.wait(timeout=60)

    def stop_all(self):
        for p in reversed(self.procs):
            self.stop(p)
        self.procs = []


def start_display(procs, work):
    # -noreset: the server would otherwise reset whenever its last client leaves, and refuse
    # the next one meanwhile (a program started just after another one was stopped).
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                             "-noreset"],
                            pass_fds=(write_end,), start_new_session=True, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, "xvfb.log"), "wb"))
    procs.procs.append(xvfb)
    os.close(write_end)
    with os.fdopen(read_end) as r:
        number = r.readline().strip()
    check(number, "Xvfb did not start")
    return ":" + number


def xdo(env, *args):
    try:
        return run(["xdotool", *args], timeout=30, env=env).stdout.split()
    except subprocess.TimeoutExpired:
        return []


def windows(env, title):
    return xdo(env, "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")


def hold(env, *keys):
    """Holds a combination for a moment, as a person presses a shortcut."""
    xdo(env, "keydown", "--delay", "60", *keys)
    time.sleep(0.3)
    xdo(env, "keyup", "--delay", "60", *reversed(keys))


# --- the checks --------------------------------------------------------------------------

class Checks:
    def __init__(self, dist, work):
        self.dist = dist
        self.work = work
        self.version = project_version()
        v = self.version
        self.deb = os.path.join(dist, "keyvane_%s_amd64.deb" % v)
        self.tgz = os.path.join(dist, "keyvane-%s-linux-x86_64.tar.gz" % v)
        self.zip = os.path.join(dist, "keyvane-%s-windows-x64.zip" % v)
        self.setup = os.path.join(dist, "keyvane-%s-setup.exe" % v)
        self.title = "Keyvane " + v
        self.procs = Processes()
        self.display = None
        self.app_id = None

    def x_env(self, name, **extra):
        """A private home, runtime and configuration folder for one program."""
        base = os.path.join(self.work, name)
        for d in ("home", "runtime", "config"):
            os.makedirs(os.path.join(base, d), exist_ok=True)
        os.chmod(os.path.join(base, "runtime"), 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER")}
        env.update(DISPLAY=self.display, HOME=os.path.join(base, "home"), QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=os.path.join(base, "runtime"), XDG_CONFIG_HOME=os.path.join(base, "config"))
        env.update(extra)
        return env, base

    def ensure_display(self):
        if self.display is None:
            self.display = start_display(self.procs, self.work)

    def probe(self, name):
        """A launch target that writes its arguments to a file, and that file."""
        out = os.path.join(self.work, name + "-launched.txt")
        script = os.path.join(self.work, name + "-probe.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' % out)
        os.chmod(script, 0o755)
        return script, out

    # -- every file ----------------------------------------------------------------------

    def sums(self):
        names = sorted(os.listdir(self.dist))
        want = sorted(os.path.basename(p) for p in (self.deb, self.tgz, self.zip, self.setup)) + ["SHA256SUMS"]
        check(names == sorted(want), "dist/ holds %s, expected %s" % (names, sorted(want)))
        r = run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=self.dist)
        check(r.returncode == 0, "SHA256SUMS does not match: " + r.stdout + r.stderr)
        check(len(read(os.path.join(self.dist, "SHA256SUMS")).splitlines()) == 4, "SHA256SUMS does not list the four")

    # -- the .deb ------------------------------------------------------------------------

    def deb_package(self):
        fields = {}
        for line in run(["dpkg-deb", "--field", self.deb]).stdout.splitlines():
            if ":" in line and not line.startswith(" "):
                k, v = line.split(":", 1)
                fields[k] = v.strip()
        check(fields.get("Package") == "keyvane", "Package: %s" % fields.get("Package"))
        check(fields.get("Version") == self.version, "Version: %s" % fields.get("Version"))
        check(fields.get("Architecture") == "amd64", "Architecture: %s" % fields.get("Architecture"))
        depends = fields.get("Depends", "")
        for lib in ("libqt6widgets6", "libx11-6", "libxi6", "libc6"):
            check(re.search(r"\b%s\b" % re.escape(lib), depends), "Depends lacks %s: %s" % (lib, depends))

        # Strict permissions: root owns everything, nothing is writable but by root, and
        # only the program and its activation client are executable.
        for line in run(["dpkg-deb", "--contents", self.deb]).stdout.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            check(owner == "root/root", "%s owned by %s" % (path, owner))
            if mode.startswith("d"):
                check(mode == "drwxr-xr-x", "%s is %s" % (path, mode))
            elif path in ("./usr/bin/keyvane", "./usr/libexec/keyvane/keyvane-activate"):
                check(mode == "-rwxr-xr-x", "%s is %s" % (path, mode))
            else:
                check(mode == "-rw-r--r--", "%s is %s" % (path, mode))
        control = run(["sh", "-c", 'dpkg-deb --ctrl-tarfile "$0" | tar tvf -', self.deb]).stdout
        for line in control.splitlines():
            if not line.startswith("d"):
                check(line.startswith("-rw-r--r-- root/root"), "control member: " + line)

        r = run(["lintian", "--fail-on", "error,warning", self.deb])
        output = "\n".join(ln for ln in (r.stdout + r.stderr).splitlines() if "root privileges" not in ln)
        check(r.returncode == 0, "lintian:\n" + output)

    def deb_files(self):
        root = os.path.join(self.work, "deb-root")
        r = run(["dpkg-deb", "-x", self.deb, root])
        check(r.returncode == 0, "dpkg-deb -x: " + r.stderr)
        share = os.path.join(root, "usr", "share")
        desktops = os.listdir(os.path.join(share, "applications"))
        check(len(desktops) == 1, "desktop entries: %s" % desktops)
        self.app_id = desktops[0][: -len(".desktop")]
        app_id = self.app_id
        desktop = os.path.join(share, "applications", desktops[0])
        metainfo = os.path.join(share, "metainfo", app_id + ".metainfo.xml")
        r = run(["desktop-file-validate", desktop])
        check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: " + r.stdout + r.stderr)
        r = run(["appstreamcli", "validate", "--no-net", metainfo])
        check(r.returncode == 0, "appstreamcli validate: " + r.stdout + r.stderr)
        check(desktop_key(desktop, "Icon") == app_id, "Icon=%s" % desktop_key(desktop, "Icon"))
        check(desktop_key(desktop, "X-Keyvane-Version") == self.version, "the desktop entry's version")
        check('<release version="%s"' % self.version in read(metainfo).decode(), "the metadata's release")
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            png = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps", app_id + ".png")
            data = read(png)
            check(data and data[:8] == b"\x89PNG\r\n\x1a\n", "no icon " + png)
            width, height = int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
            check((width, height) == (size, size), "%s is %dx%d" % (png, width, height))
        svg = read(os.path.join(share, "icons", "hicolor", "scalable", "apps", app_id + ".svg"))
        check(svg == read(os.path.join(ROOT, "art", "keyvane.svg")), "the scalable icon is not art/keyvane.svg")
        check(b"Copyright: 2026 The Keyvane developers" in read(os.path.join(share, "doc", "keyvane", "copyright")),
              "no copyright file")
        changelog = run(["zcat", os.path.join(share, "doc", "keyvane", "changelog.gz")]).stdout
        check(changelog.startswith("keyvane (%s)" % self.version), "changelog starts %r" % changelog[:40])
        check(os.path.isfile(os.path.join(share, "man", "man1", "keyvane.1.gz")), "no manual page")

    def deb_runs(self):
        """The installed program, started by its desktop entry's Exec line, keeps its list in
        $XDG_CONFIG_HOME/keyvane: made on first start, read at the next, and a shortcut of it
        launches. Nothing is written beside the program."""
        root = os.path.join(self.work, "deb-root")
        check(self.app_id, "the package was not unpacked")
        self.ensure_display()
        env, base = self.x_env("deb")
        env["PATH"] = os.path.join(root, "usr", "bin") + os.pathsep + env.get("PATH", "")
        exec_line = desktop_key(os.path.join(root, "usr", "share", "applications", self.app_id + ".desktop"), "Exec")
        argv = exec_line.split()
        check(all("%" not in a for a in argv), "Exec line has field codes: " + exec_line)
        program = shutil.which(argv[0], path=env["PATH"])
        check(program == os.path.join(root, "usr", "bin", "keyvane"), "Exec starts %s" % program)
        bin_before = sorted(os.listdir(os.path.dirname(program)))
        folder = os.path.join(base, "config", "keyvane")
        log = os.path.join(self.work, "deb.log")

        p = self.procs.start([program, *argv[1:]], env, cwd=base, log=log)
        wait(lambda: windows(env, self.title), TIMEOUT, "the main window of the installed program")
        check(os.path.isdir(folder), "no list folder in XDG_CONFIG_HOME")
        check(os.stat(folder).st_mode & 0o777 == 0o700, "the list folder is not private")
        self.procs.stop(p)

        script, out = self.probe("deb")
        with open(os.path.join(folder, "shortcut.list"), "wb") as f:
            f.write(listfile(line("Probe", script, "K", ("Shift", "Ctrl"), "alpha beta")))
        p = self.procs.start([program, *argv[1:]], env, cwd=base, log=log)
        wait(lambda: windows(env, self.title), TIMEOUT, "the main window at the second start")
        hold(env, "shift", "ctrl", "k")
        wait(lambda: read(out), TIMEOUT, "the shortcut in ~/.config/keyvane/shortcut.list to launch")
        check(read(out) == b"alpha\nbeta\n", "the probe got %r" % read(out))
        check(p.poll() is None, "the program ended")
        self.procs.stop(p)
        check(sorted(os.listdir(os.path.dirname(program))) == bin_before, "something was written beside the program")

    def deb_access(self):
        """The access check and its message apply to the list's folder."""
        root = os.path.join(self.work, "deb-root")
        program = os.path.join(root, "usr", "bin", "keyvane")
        self.ensure_display()
        env, base = self.x_env("deb-locked")
        config = env["XDG_CONFIG_HOME"]
        os.makedirs(os.path.join(config, "keyvane"))
        cmd = [program]
        if os.geteuid() == 0:  # root may write anywhere: the check runs as nobody
            for d in (env["HOME"], env["XDG_RUNTIME_DIR"]):
                shutil.chown(d, "nobody", "nogroup")
            os.chmod(os.path.join(config, "keyvane"), 0o755)  # root's, readable by nobody
            cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program]
        else:
            os.chmod(os.path.join(config, "keyvane"), 0o555)
        p = self.procs.start(cmd, env, cwd="/", log=os.path.join(self.work, "deb-locked.log"))
        ids = wait(lambda: windows(env, "Keyvane - access denied"), TIMEOUT, "the access message")
        xdo(env, "windowfocus", ids[-1])
        wait(lambda: xdo(env, "getwindowfocus") == [ids[-1]], TIMEOUT, "the access message to have the focus")
        xdo(env, "key", "Return")
        wait(lambda: p.poll() is not None, TIMEOUT, "the program to end after the access message")
        check(p.returncode == 255, "exit code %s after the access message" % p.returncode)
        check(not os.listdir(os.path.join(config, "keyvane")), "a file was written in the locked folder")

    # -- the portable tarball ------------------------------------------------------------

    def tarball(self):
        """The portable build keeps its list beside the program; its README names the Debian
        packages that the .deb depends on (or that bring them)."""
        top = "keyvane-%s-linux-x86_64" % self.version
        with tarfile.open(self.tgz) as t:
            names = set(t.getnames())
            for name in ("keyvane", "keyvane-activate", "README.txt", "LICENSE",
                         "share/applications/%s.desktop" % self.app_id,
                         "share/icons/hicolor/48x48/apps/%s.png" % self.app_id):
                check(top + "/" + name in names, "the tarball lacks " + name)
            if hasattr(tarfile, "data_filter"):
                t.extractall(self.work, filter="tar")
            else:
                t.extractall(self.work)
        folder = os.path.join(self.work, top)
        r = run(["desktop-file-validate", os.path.join(folder, "share", "applications", self.app_id + ".desktop")])
        check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: " + r.stdout + r.stderr)

        readme = read(os.path.join(folder, "README.txt")).decode()
        m = re.search(r"apt install ([^\n]+)", readme)
        check(m, "the README names no packages")
        named = set(m.group(1).split())
        covered = set(named)
        todo = list(named)
        while todo:  # the packages the named ones bring, as installed here
            deps = run(["dpkg-query", "-W", "-f=${Depends},${Pre-Depends}", todo.pop()]).stdout
            for dep in re.findall(r"(?:^|[,|])\s*([a-z0-9][a-z0-9.+-]*)", deps):
                if dep not in covered:
                    covered.add(dep)
                    todo.append(dep)
        depends = run(["dpkg-deb", "--field", self.deb, "Depends"]).stdout
        for dep in re.findall(r"(?:^|,)\s*([a-z0-9][a-z0-9.+-]*)", depends):
            check(dep in covered, "the README's packages do not bring %s" % dep)

        self.ensure_display()
        env, base = self.x_env("portable")
        script, out = self.probe("portable")
        with open(os.path.join(folder, "shortcut.list"), "wb") as f:
            f.write(listfile(line("Probe", script, "L", ("Shift", "Ctrl"), "gamma")))
        p = self.procs.start([os.path.join(folder, "keyvane"), "/stay"], env, cwd=base,
                             log=os.path.join(self.work, "portable.log"))
        wait(lambda: windows(env, self.title), TIMEOUT, "the portable program's main window")
        hold(env, "shift", "ctrl", "l")
        wait(lambda: read(out), TIMEOUT, "the shortcut beside the portable program to launch")
        check(read(out) == b"gamma\n", "the probe got %r" % read(out))
        self.procs.stop(p)
        check(not os.path.exists(os.path.join(env["XDG_CONFIG_HOME"], "keyvane")),
              "the portable build made a list folder in XDG_CONFIG_HOME")

    # -- Windows -------------------------------------------------------------------------

    def windows_zip(self):
        with zipfile.ZipFile(self.zip) as z:
            check(sorted(z.namelist()) == ["LICENSE.txt", "README.txt", "keyvane.exe"], "zip holds %s" % z.namelist())
            readme = z.read("README.txt")
            exe = z.read("keyvane.exe")
        check(b"\r\n" in readme and b"\n" not in readme.replace(b"\r\n", b""), "README.txt is not CR LF text")
        text = exe.decode("utf-16-le", "replace") + exe[1:].decode("utf-16-le", "replace")
        m = re.search("ProductVersion\0+([0-9.]+)\0", text)
        check(m and m.group(1) == self.version, "the exe's ProductVersion is %s" % (m and m.group(1)))
        self.zip_exe = exe

    def windows_setup(self):
        """The setup installs for the user without rights, with a Start-menu entry and an entry
        among the installed programs; the installed program starts and a shortcut launches;
        a second install keeps the list; a silent uninstall removes the program and keeps
        the list."""
        self.ensure_display()
        prefix = os.path.join(self.work, "wineprefix")
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", DISPLAY=self.display,
                   WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")
        log = os.path.join(self.work, "wine.log")

        def wine(*args, timeout=TIMEOUT):
            p = self.procs.start(["wine", *args], env, log=log)
            try:
                p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                raise Failure("wine %s did not end" % " ".join(args))
            return p.returncode

        def wine_out(*args):
            return run(["wine", *args], env=env, timeout=TIMEOUT).stdout.replace("\r", "").strip()

        def unix(winpath):
            return run(["winepath", "-u", winpath], env=env, timeout=TIMEOUT).stdout.strip()

        uninstall_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keyvane"

        def registered():
            return run(["wine", "reg", "query", uninstall_key], env=env, timeout=TIMEOUT).stdout.replace("\r", "")

        r = run(["wineboot", "-i"], env=dict(env, DISPLAY=""), timeout=600)
        check(r.returncode == 0, "wineboot failed")
        # One virtual desktop: keys reach Wine while its window has the focus.
        wine("reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d", "Default", "/f")
        wine("reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default", "/d", "1024x768", "/f")
        win_folder = wine_out("cmd", "/c", "echo", "%LOCALAPPDATA%") + r"\Programs\Keyvane"
        folder = unix(win_folder)
        start_menu = unix(wine_out("cmd", "/c", "echo", "%APPDATA%") + r"\Microsoft\Windows\Start Menu\Programs")
        check(folder.startswith(prefix), "the programs folder is %r" % folder)
        exe = os.path.join(folder, "keyvane.exe")
        installed = {"keyvane.exe", "README.txt", "LICENSE.txt", "uninstall.exe"}

        check(wine(self.setup, "/S") == 0, "the silent install failed")
        check(set(os.listdir(folder)) == installed, "installed: %s" % os.listdir(folder))
        check(read(exe) == self.zip_exe, "the installed program is not the zip's")
        check(os.path.isfile(os.path.join(start_menu, "Keyvane.lnk")), "no Start-menu entry")
        entry = registered()
        check("DisplayVersion    REG_SZ    %s" % self.version in entry, "uninstall entry:\n" + entry)
        check("QuietUninstallString" in entry and "uninstall.exe" in entry, "uninstall entry:\n" + entry)

        launched = os.path.join(self.work, "windows-launched.txt")
        target = run(["winepath", "-w", launched], env=env).stdout.strip()
        the_list = listfile(line("Probe", r"C:\windows\system32\cmd.exe", "K", ("Shift", "Ctrl"),
                                 "/c echo launched>" + target))
        with open(os.path.join(folder, "shortcut.list"), "wb") as f:
            f.write(the_list)
        p = self.procs.start(["wine", exe, "/stay"], env, log=log)
        wait(lambda: windows(env, self.title), TIMEOUT, "the installed program's main window")
        desktop = wait(lambda: xdo(env, "search", "--name", "Wine desktop"), TIMEOUT, "Wine's desktop window")
        xdo(env, "windowfocus", "--sync", desktop[0])
        hold(env, "shift", "ctrl", "k")
        wait(lambda: read(launched), TIMEOUT, "the shortcut of the installed program to launch")
        check(b"launched" in read(launched), "cmd wrote %r" % read(launched))

        # While it runs, the setup refuses and changes nothing.
        stamp = os.stat(exe).st_mtime_ns
        check(wine(self.setup, "/S") == 2, "the setup did not refuse while Keyvane runs")
        check(os.stat(exe).st_mtime_ns == stamp, "the setup replaced the running program")
        self.procs.stop(p)

        check(wine(self.setup, "/S") == 0, "the install over the first one failed")
        check(read(os.path.join(folder, "shortcut.list")) == the_list, "the second install changed the list")
        check(set(os.listdir(folder)) == installed | {"shortcut.list"}, "after reinstall: %s" % os.listdir(folder))

        # The logon entry that starts this copy goes with it (as Options writes it).
        run_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
        wine("reg", "add", run_key, "/v", "Keyvane", "/d", '"%s\\keyvane.exe" /auto' % win_folder, "/f")
        check(wine("reg", "query", run_key, "/v", "Keyvane") == 0, "no logon entry to remove")

        # The uninstaller copies itself away and starts the copy: wait for its work to show.
        check(wine(os.path.join(folder, "uninstall.exe"), "/S") == 0, "the silent uninstall failed")
        wait(lambda: not os.path.exists(exe) and not os.path.exists(os.path.join(folder, "uninstall.exe")), TIMEOUT,
             "the uninstaller to remove the program")
        wait(lambda: "Keyvane" not in registered(), TIMEOUT, "the uninstall entry to go")
        check(not os.path.exists(os.path.join(start_menu, "Keyvane.lnk")), "the Start-menu entry stayed")
        check(wine("reg", "query", run_key, "/v", "Keyvane") != 0, "the logon entry stayed")
        check(read(os.path.join(folder, "shortcut.list")) == the_list, "the silent uninstall did not keep the list")
        check(os.listdir(folder) == ["shortcut.list"], "left beside the list: %s" % os.listdir(folder))
        run(["wineserver", "-w"], env=env, timeout=TIMEOUT)

    def close(self):
        self.procs.stop_all()
        prefix = os.path.join(self.work, "wineprefix")
        if os.path.isdir(prefix):
            run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), timeout=60)


def main():
    dist = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "dist"))
    work = tempfile.mkdtemp(prefix="keyvane-packaging.")
    os.chmod(work, 0o755)  # the unprivileged check reads the unpacked program from here
    checks = Checks(dist, work)
    passed = failed = 0
    try:
        for name in ("sums", "deb_package", "deb_files", "deb_runs", "deb_access", "tarball", "windows_zip",
                     "windows_setup"):
            try:
                getattr(checks, name)()
                print("PASS", name, flush=True)
                passed += 1
            except Failure as e:
                print("FAIL %s: %s" % (name, e), flush=True)
                failed += 1
            except Exception:
                print("FAIL %s: %s" % (name, traceback.format_exc()), flush=True)
                failed += 1
    finally:
        checks.close()
        if failed:
            print("logs and files kept in", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
