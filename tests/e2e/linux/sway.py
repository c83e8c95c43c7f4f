"""A variant of the Wayland backend on sway itself (Debian 12's sway 1.7), with no stand-in:
sway runs headless (wlroots' headless backend, pixman, no input devices of its own) as an
unprivileged user (nobody when the tests run as root: sway refuses root), with a home and a
runtime folder of that user's under the work folder and a config of the test's own whose
include lines and variables the program must read as sway does. Keys are typed into sway
through the virtual-keyboard protocol (wtype). The program runs as the driver's user, so that
its windows are on this session's accessibility bus; it reaches sway's Wayland and IPC sockets
by their paths.

What sway does is seen through its IPC socket: a listener subscribed to binding and workspace
events, and commands (reload). sway lists no bindings, so what it holds of Keyvane's is found by
pressing the combinations that its log says were bound to Keyvane's commands and seeing which
report one; a sentinel binding of the config, pressed last, says that every event of a probe
is in."""
import json
import os
import pwd
import re
import shutil
import socket
import struct
import subprocess
import threading
import time

from linux.wayland import Wayland

from harness import Program, check, read, wait  # noqa: E402

WTYPE = {"Shift": "shift", "Ctrl": "ctrl", "Alt": "alt", "Win": "logo"}
NAMES = {"Shift": "Shift", "Ctrl": "Ctrl", "Alt": "Alt", "Win": "$mod"}  # as the user's config writes them
FROM_SWAY = {"shift": "Shift", "ctrl": "Ctrl", "control": "Ctrl", "alt": "Alt", "mod1": "Alt", "mod4": "Win"}
SENTINEL = (("Shift", "Ctrl", "Alt", "Win"), "F12")
SENTINEL_COMMAND = "nop keyvane-test:sentinel"
CONFIG = """# The tests' sway: no bar, no background, no XWayland.
set $mod Mod4
xwayland disable
swaybg_command -
bindsym Shift+Ctrl+Alt+$mod+F12 %s
# What a story makes the user's own (occupy) goes in here, found relative to this file.
include config.d/*
""" % SENTINEL_COMMAND

RUN_COMMAND, SUBSCRIBE = 0, 2
WORKSPACE_EVENT, BINDING_EVENT = 0, 5


def frame(kind, payload=b""):
    return b"i3-ipc" + struct.pack("=II", len(payload), kind) + payload


def receive(sock):
    def exactly(n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise EOFError("sway closed its socket")
            data += chunk
        return data

    head = exactly(14)
    check(head[:6] == b"i3-ipc", "sway's IPC sent %r" % head)
    length, kind = struct.unpack("=II", head[6:])
    return kind, json.loads(exactly(length))


def key_name(key):
    """The list's key as xkb names it (what wtype types)."""
    return key.lower() if len(key) == 1 else key


class Listener(threading.Thread):
    """sway's binding and workspace events as they come: (time, kind, change, command)."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.sock.sendall(frame(SUBSCRIBE, json.dumps(["binding", "workspace"]).encode()))
        kind, answer = receive(self.sock)
        check(kind == SUBSCRIBE and answer.get("success"), "sway refused the subscription: %r" % answer)
        self.events = []
        self.lock = threading.Lock()

    def run(self):
        try:
            while True:
                kind, e = receive(self.sock)
                command = (e.get("binding") or {}).get("command") if isinstance(e, dict) else None
                with self.lock:
                    self.events.append((time.monotonic(), kind & 0x7F, e.get("change"), command))
        except (OSError, EOFError, ValueError):
            pass

    def since(self, mark):
        with self.lock:
            return self.events[mark:]

    def mark(self):
        with self.lock:
            return len(self.events)

    def close(self):
        self.sock.close()


class Sway(Wayland):
    system = "sway"
    FLAVOUR = None  # no stand-in

    def __init__(self, build, work, shots):
        super().__init__(build, work, shots)
        for tool in ("sway", "wtype"):
            if shutil.which(tool) is None:
                raise SystemExit("no %s (package %s)" % (tool, tool))
        self.sway = None
        self.listener = None
        self.user = "nobody" if os.geteuid() == 0 else None
        self.base = os.path.join(work, "sway")
        self.home = os.path.join(self.base, "home")
        self.runtime = os.path.join(self.base, "runtime")
        self.config_dir = os.path.join(self.home, ".config", "sway")
        self.log = os.path.join(self.base, "sway.log")
        self.ipc = os.path.join(self.runtime, "sway-ipc.sock")
        self.display = None
        self.log_from = 0
        self.occupied = []
        self.pressed = set()

    # --- the session -----------------------------------------------------------------------

    def session_start(self):
        os.makedirs(os.path.join(self.config_dir, "config.d"))
        os.makedirs(self.runtime)
        os.chmod(self.runtime, 0o700)
        with open(os.path.join(self.config_dir, "config"), "w") as f:
            f.write(CONFIG)
        if self.user:
            entry = pwd.getpwnam(self.user)
            for d in (self.base, self.home, self.runtime):
                os.chown(d, entry.pw_uid, entry.pw_gid)
            subprocess.run(["chown", "-R", "%d:%d" % (entry.pw_uid, entry.pw_gid), self.home], check=True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "SWAYSOCK": self.ipc, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "KEYVANE_E2E_RUN": os.environ.get("KEYVANE_E2E_RUN", "")}
        cmd = ["sway", "-d", "-c", os.path.join(self.config_dir, "config")]
        if self.user:
            cmd = ["setpriv", "--reuid=" + self.user, "--regid=nogroup", "--clear-groups", "--"] + cmd
        log = open(self.log, "ab")
        self.sway = subprocess.Popen(cmd, cwd=self.base, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.record_group(self.sway.pid)

        def answering():
            check(self.sway.poll() is None, "sway ended at start:\n" + self.log_tail())
            if not os.path.exists(self.ipc):
                return False
            self.listener = Listener(self.ipc)
            return True

        wait(answering, 60, "sway's IPC socket")
        self.listener.start()
        sockets = [n for n in os.listdir(self.runtime) if re.fullmatch(r"wayland-\d+", n)]
        check(sockets, "sway made no Wayland socket")
        self.display = os.path.join(self.runtime, sockets[0])
        os.environ["WAYLAND_DISPLAY"] = self.display
        os.environ["SWAYSOCK"] = self.ipc
        self.install_desktop_entry()
        self.a11y_start()

    def session_end(self):
        if self.listener is not None:
            self.listener.close()
        if self.sway is not None:
            Program(self.sway, None).kill()
            self.sway = None
        for name in ("WAYLAND_DISPLAY", "SWAYSOCK"):
            os.environ.pop(name, None)

    def begin(self, name):
        super().begin(name)
        self.log_from = os.path.getsize(self.log)
        self.pressed = set()

    def end(self, failed):
        """The story's programs end (a killed one leaves its bindings); a reload takes back what
        the story put into sway, as its config holds nothing of the story's."""
        super().end(failed)
        for path in self.occupied:
            os.remove(path)
        self.occupied = []
        if self.sway is not None and self.sway.poll() is None:
            self.reload()

    def log_tail(self):
        return (read(self.log) or b"")[-3000:].decode("utf-8", "replace")

    def screenshot(self, win, name):
        """sway's screenshots need grim; the weston run takes the pictures."""

    # --- sway's IPC ------------------------------------------------------------------------

    def command(self, text):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(30)
            s.connect(self.ipc)
            s.sendall(frame(RUN_COMMAND, text.encode()))
            kind, answer = receive(s)
        check(kind == RUN_COMMAND and all(r.get("success") for r in answer), "sway answered %r to %r" % (answer, text))

    def reload(self):
        """sway reads its config again (dropping every binding made at run time)."""
        mark = self.listener.mark()
        self.command("reload")
        wait(lambda: any(e[1] == WORKSPACE_EVENT and e[2] == "reload" for e in self.listener.since(mark)), 30,
             "sway's reload event")

    def commands_since(self, mark):
        return [e[3] for e in self.listener.since(mark) if e[1] == BINDING_EVENT]

    # --- keys --------------------------------------------------------------------------------

    def wtype(self, *args):
        r = subprocess.run(["wtype", *args], env=dict(os.environ, WAYLAND_DISPLAY=self.display),
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, "wtype %s: %s" % (" ".join(args), r.stderr.strip()))

    @staticmethod
    def typed(mods, key, hold=0.0, middle=None):
        """wtype's words for the combination: modifiers down, the key down, held `hold` s (with
        the key `middle` pressed half way through and held to the end), all up."""
        args = [a for m in mods for a in ("-M", WTYPE[m])]
        if hold:
            half = int(hold * 500)
            args += ["-P", key_name(key)]
            if middle:
                args += ["-s", str(half), "-P", key_name(middle), "-s", str(half), "-p", key_name(middle)]
            else:
                args += ["-s", str(int(hold * 1000))]
            args += ["-p", key_name(key)]
        else:
            args += ["-k", key_name(key)]
        return args + [a for m in reversed(mods) for a in ("-m", WTYPE[m])]

    def press_keys(self, mods, key, hold=0.0):
        """Types the combination (names of the list) into sway, held for `hold` s."""
        self.pressed.add((tuple(mods), key))
        self.wtype(*self.typed(mods, key, hold))

    def press_with_another_key(self, mods, key, other, hold):
        """Holds the combination `hold` s, and half way through presses another key as well."""
        self.pressed.add((tuple(mods), key))
        self.wtype(*self.typed(mods, key, hold, middle=other))

    def fired(self, combinations):
        """Presses each combination, then the sentinel; the commands of the bindings that fired."""
        mark = self.listener.mark()
        args = [a for mods, key in combinations for a in self.typed(mods, key)]
        self.wtype(*(args + self.typed(*SENTINEL)))
        wait(lambda: SENTINEL_COMMAND in self.commands_since(mark), 30, "the sentinel's binding event")
        got = self.commands_since(mark)
        return got[:got.index(SENTINEL_COMMAND)]

    # --- what the desktop holds ----------------------------------------------------------------

    def occupy(self, mods, key):
        """The user's config binds the combination (in a file its include line names, with its
        variable for the logo key), and sway reads it."""
        ident = "-".join([m.lower() for m in mods] + [key.lower()])
        path = os.path.join(self.config_dir, "config.d", "occupied-" + ident)
        with open(path, "w") as f:
            f.write("bindsym %s nop mine:%s\n" % ("+".join([NAMES[m] for m in mods] + [key_name(key)]), ident))
        self.occupied.append(path)
        self.reload()

    def occupied_still_works(self, mods, key):
        ident = "-".join([m.lower() for m in mods] + [key.lower()])
        return self.fired([(tuple(mods), key)]) == ["nop mine:" + ident]

    def settle(self, ids):
        """sway has made the bindings when it answers the program, before the program tells of
        them. (Asking our_bindings here would press each combination.)"""

    def our_bindings(self):
        """The ids of Keyvane's bindings that fire now: each combination bound to one of its
        commands since the story began (sway's log says so), or pressed by the story, is tried."""
        log = (read(self.log) or b"")[self.log_from:].decode("utf-8", "replace")
        tried = set(self.pressed)
        for combo in re.findall(r"(?:Bound (\S+) to command|Overwriting binding '([^']+)' for device '[^']*' to) "
                                r"`nop keyvane:", log):
            words = (combo[0] or combo[1]).split("+")
            key = words[-1].upper() if len(words[-1]) == 1 else words[-1]
            tried.add((tuple(FROM_SWAY[w.lower()] for w in words[:-1]), key))
        prefix = "nop keyvane:"
        return sorted({c[len(prefix):].split(":")[0] for c in self.fired(sorted(tried)) if c.startswith(prefix)})
