"""A variant of the Linux backend: the program as its .deb installs it, unpacked into a
scratch root and started as its desktop entry's Exec line names it, keeping its list in
$XDG_CONFIG_HOME/keyvane. It runs the stories that hold for an installed program; those
about the program's own folder (a locked one, a copy per start) are the portable build's.

The package is the newest dist/keyvane_*_amd64.deb (scripts/package.sh), or KEYVANE_DEB.
"""
import glob
import os
import shutil
import subprocess

from harness import Folder
from linux.x11 import Linux

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def exec_program(entry):
    """The program of a desktop entry's Exec line (which has no field codes here)."""
    with open(entry) as f:
        lines = [ln.rstrip("\n")[len("Exec="):] for ln in f if ln.startswith("Exec=")]
    if len(lines) != 1 or "%" in lines[0]:
        raise SystemExit("%s: no single plain Exec line: %r" % (entry, lines))
    return lines[0].split()[0]


class LinuxInstalled(Linux):
    ONLY = ("about_and_launch", "editor", "autostart", "export_import")

    def __init__(self, build, work, shots):
        super().__init__(build, work, shots)
        debs = sorted(glob.glob(os.path.join(ROOT, "dist", "keyvane_*_amd64.deb")), key=os.path.getmtime)
        deb = os.environ.get("KEYVANE_DEB") or (debs[-1] if debs else None)
        if deb is None:
            raise SystemExit("no dist/keyvane_*_amd64.deb: run scripts/package.sh first")
        root = os.path.join(work, "installed-root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True, timeout=300)
        entries = glob.glob(os.path.join(root, "usr", "share", "applications", "*.desktop"))
        if len(entries) != 1:
            raise SystemExit("the package has %d desktop entries" % len(entries))
        bindir = os.path.join(root, "usr", "bin")
        self.exe = shutil.which(exec_program(entries[0]), path=bindir)
        if self.exe is None or os.path.dirname(self.exe) != bindir:
            raise SystemExit("the Exec line does not start the package's program")
        self.list_folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "keyvane")

    def folder(self, content=None, name="app"):
        """The scenario's folder holds the probe; the program is the installed one, and the list
        is the user's in the configuration folder, emptied for each story."""
        d = self.path(name)
        os.makedirs(d, exist_ok=True)
        os.chmod(d, 0o755)
        probe = os.path.join(d, "probe")
        shutil.copy2(self.probe_exe, probe)
        f = Folder(d, self.exe, probe, os.path.join(d, "probe.log"))
        shutil.rmtree(self.list_folder, ignore_errors=True)
        os.makedirs(self.list_folder, mode=0o700)
        f.list = os.path.join(self.list_folder, "shortcut.list")
        if content is not None:
            f.write_list(content)
        return f

    def autostart_command(self, folder):
        """The installed program's entry names its installed command, not the scratch root's copy."""
        return '"/%s" /auto' % os.path.relpath(self.exe, os.path.join(self.work, "installed-root"))

    def screenshot(self, win, name):
        """The portable build's run takes the pictures."""
