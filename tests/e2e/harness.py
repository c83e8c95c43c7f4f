"""What every backend shares: failures and waits, scenario folders, the programs started in
them, the launch log of the probe, and the keyboard of the test display."""
import contextlib
import os
import shutil
import signal
import subprocess
import time

import xkeys  # keys for an X server: the Linux program's Xvfb, and Wine's


class Failure(Exception):
    """A check of a scenario failed; the message says what was seen."""


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait(pred, timeout, what, interval=0.1):
    """Polls pred until it gives a true value and returns that value. A predicate that raises
    an OSError or a LookupError counts as not yet: windows and files come and go under it."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = pred()
        except (OSError, LookupError):
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(interval)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


class Launch:
    """One start of the probe, from its log: the arguments, the current folder, the show
    command (Windows), the process and session ids (Linux)."""

    def __init__(self, head):
        fields = head.split(" cwd=", 1)
        self.cwd = fields[1] if len(fields) > 1 else None
        self.head = dict(kv.split("=", 1) for kv in fields[0].split(" ") if "=" in kv)
        self.show = self.head.get("show")
        self.args = []

    def __repr__(self):
        return "Launch(%r, show=%s, cwd=%s)" % (self.args, self.show, self.cwd)


def parse_launches(data):
    out = []
    for ln in (data or b"").decode("utf-8", "replace").replace("\r\n", "\n").split("\n"):
        if ln.startswith("launch "):
            out.append(Launch(ln[len("launch "):]))
        elif ln.startswith("arg[") and ln.endswith("]") and out:
            out[-1].args.append(ln[4:-1])
    return out


class Folder:
    """A program folder of a scenario: the program, its list file and the probe beside it."""

    def __init__(self, path, exe, probe, log):
        self.path, self.exe, self.probe, self.log = path, exe, probe, log
        self.list = os.path.join(path, "shortcut.list")

    def write_list(self, data):
        with open(self.list, "wb") as f:
            f.write(data)

    def read_list(self):
        return read(self.list)


class Program:
    """A started program: a process (group) of our own."""

    def __init__(self, popen, folder):
        self.popen, self.folder = popen, folder
        self.pid = popen.pid

    def alive(self):
        return self.popen.poll() is None

    def exit_code(self, timeout=30):
        """Waits for the end and gives the exit code (a signal as a negative number)."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % timeout) from None

    def kill(self):
        if self.popen.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.popen.wait(timeout=30)


# The modifiers of the list as keys of the test display.
KEYSYMS = {"Shift": "Shift_L", "Alt": "Alt_L", "Ctrl": "Control_L", "Win": "Super_L"}


def keysyms(mods, key):
    return [KEYSYMS[m] for m in mods] + [key.lower() if len(key) == 1 else key]


class Backend:
    """The operations that scenarios use, and the parts that do not depend on the system.

    A subclass implements the window, tray and autostart operations for its system, and may
    set `env` (more environment for every program started) to make a variant of itself."""

    system = None  # "linux" or "windows": which rows of the scenario table apply
    env = {}
    SHOW = None  # window mode -> the show command that the probe reports, where there is one
    PAINTED = ()  # windows whose texts are painted rather than held by controls
    BIG_LIST = 20000  # rows of a list that takes a while to save
    AUTOSTART_BOX = "Start with Windows (minimized in tray)"  # the options' check box
    KEYS_KEPT_BY_FILE_DIALOG = 0  # registry keys that the system's file dialog leaves open per use

    def __init__(self, build, work, shots):
        self.build, self.work, self.shots = build, work, shots
        self.programs = []
        self.keyboard = None
        self.dir = None
        os.makedirs(shots, exist_ok=True)

    # --- the session and each scenario ---------------------------------------------------

    def session_start(self):
        self.keyboard = xkeys.Keyboard()

    def session_end(self):
        if self.keyboard:
            self.keyboard.close()

    def begin(self, name):
        """A clean folder for the scenario `name`, and no program of an earlier one."""
        self.dir = os.path.join(self.work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        os.chmod(self.dir, 0o755)

    def end(self, failed):
        """Ends every program that the scenario started and lets go of every key."""
        for p in reversed(self.programs):
            p.kill()
        self.programs = []
        if self.keyboard:
            self.keyboard.release_all()

    def path(self, name):
        return os.path.join(self.dir, name)

    def record_group(self, pid):
        """run.sh ends these process groups if the driver itself is killed."""
        with open(os.path.join(self.work, "pgids"), "a") as f:
            f.write("%d\n" % pid)

    def popen(self, cmd, cwd=None, env=None, **kw):
        e = dict(os.environ)
        e.update(self.env)
        e.update(env or {})
        for stream in ("stdin", "stdout", "stderr"):
            kw.setdefault(stream, subprocess.DEVNULL)
        p = subprocess.Popen(cmd, cwd=cwd or self.dir, env=e, start_new_session=True, **kw)
        self.record_group(p.pid)
        return p

    # --- keys --------------------------------------------------------------------------------

    def key_target(self):
        """Makes sure the keys that follow reach the program (Wine sees keys only while one of
        its windows has the X focus)."""

    @contextlib.contextmanager
    def hold(self, keys):
        """Holds the keys (keysym names) down for the duration of the `with` block."""
        self.key_target()
        self.keyboard.down(*keys)
        try:
            yield
        finally:
            self.keyboard.up(*reversed(keys))

    def press_shortcut(self, keys, seconds=0.45):
        """A press as a person makes it: long enough for a tick to see it, shorter than the
        700 ms of pauses around a launch, so that it launches once."""
        self.key_target()
        self.keyboard.down(*keys)
        time.sleep(seconds)
        self.keyboard.up(*reversed(keys))

    def keys(self, *names, delay=80):
        """Taps keys (xdotool names) into the window that has the focus."""
        self.key_target()
        subprocess.run(["xdotool", "key", "--delay", str(delay), *names], capture_output=True, timeout=60)

    def type(self, text):
        self.key_target()
        subprocess.run(["xdotool", "type", "--delay", "40", "--", text], capture_output=True, timeout=120)

    # --- the probe ---------------------------------------------------------------------------

    def launches(self, folder):
        return parse_launches(read(folder.log))

    def check_launch_process(self, launch):
        """System checks of a launched process (its session, whether it was reaped)."""

    # --- what each system implements ---------------------------------------------------------
    # Windows are the backend's own objects with a `title`; a program is a Program.

    def folder(self, content=None, name="app"):
        """A program folder in the scenario's folder, with the probe beside the program and the
        list file `content` (bytes) if given. Its `probe` is the probe's path as a list names it."""
        raise NotImplementedError

    def start_as_parent_would(self, folder, *args):
        """Starts the program as `start` does, but from a parent that hands it what a launch
        must not pass on (a descriptor or handle it may inherit, a startup id of its own)."""
        raise NotImplementedError

    def native(self, path):
        """A path as the program sees it."""
        raise NotImplementedError

    def start(self, folder, *args, cwd=None, env=None):
        """Starts the folder's program with those arguments; the scenario's end kills it."""
        raise NotImplementedError

    def window(self, program, title, timeout=30):
        """Waits for a window of that title on screen."""
        raise NotImplementedError

    def find_window(self, program, title):
        """The window of that title if it is on screen now, else None."""
        raise NotImplementedError

    def hidden(self, program, title):
        """Whether the window exists and is not on screen."""
        raise NotImplementedError

    def is_shown(self, win):
        raise NotImplementedError

    def wait_closed(self, win, timeout=20):
        wait(lambda: not self.is_shown(win), timeout, repr(win) + " to close")

    def count(self, title):
        """How many windows of that title are on screen, of any program."""
        raise NotImplementedError

    def shown_windows(self):
        """How many top-level windows are on screen in all."""
        raise NotImplementedError

    def texts(self, win):
        """The texts of the window's controls: labels, fields, buttons."""
        raise NotImplementedError

    def press(self, win, name):
        """Presses the button (or check box) of that caption, as a click does."""
        raise NotImplementedError

    def enabled(self, win, name):
        raise NotImplementedError

    def checked(self, win, name):
        raise NotImplementedError

    def focus(self, win):
        """Gives the window the keyboard focus."""
        raise NotImplementedError

    def focus_field(self, win, label):
        """Puts the keyboard focus into the field of that label, as a click into it does."""
        raise NotImplementedError

    def close(self, win):
        """What the window's close box does."""
        raise NotImplementedError

    def screenshot(self, win, name, keep_pointer=False):
        """Saves a picture of the window as <screenshots>/<name>.png; the pointer is moved off
        it first unless `keep_pointer`."""
        raise NotImplementedError

    def client_rect(self, win):
        """(x, y, width, height) of the window's client area on the screen."""
        raise NotImplementedError

    def grid_rect(self, win):
        """(x, y, width, height) of the main window's grid on the screen."""
        raise NotImplementedError

    def pointer(self, x, y, click=False):
        """Moves the mouse pointer to (x, y) on the screen, and clicks there."""
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)] + (["click", "1"] if click else []),
                       capture_output=True, timeout=30)

    def double_click(self, x, y):
        """Moves the mouse pointer to (x, y) on the screen and double-clicks there."""
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "--delay", "100",
                        "1"], capture_output=True, timeout=30)

    @contextlib.contextmanager
    def dpi(self, dpi):
        """Programs started inside run at that DPI (96 is 100 %)."""
        raise NotImplementedError

    def file_dialog(self, program, title, path, wait_closed=True):
        """Answers the open or save dialog of that title with the path."""
        raise NotImplementedError

    def tray_icon(self, program, timeout=30):
        """Waits for the program's icon in the tray."""
        raise NotImplementedError

    def tray_double_click(self, program):
        raise NotImplementedError

    def tray_menu_exit(self, program):
        """Chooses "Exit" in the icon's menu."""
        raise NotImplementedError

    def balloon_shown(self, program):
        raise NotImplementedError

    def tray_restart(self, program):
        """The tray goes and comes back, as when the desktop's shell or panel restarts."""
        raise NotImplementedError

    def autostart(self):
        """The command that starts the program with the user's session, or None."""
        raise NotImplementedError

    def autostart_command(self, folder):
        """What that command should be for the folder's program."""
        raise NotImplementedError

    def write_slowly(self, path, pieces, pause):
        """Writes the pieces (bytes) to the file in turn, `pause` seconds apart, holding it open
        for writing throughout, as a slow writer does; returns once it is closed."""
        raise NotImplementedError

    def resources(self, program):
        """What the running program holds: a dict of counts by name, to compare over a run."""
        raise NotImplementedError
