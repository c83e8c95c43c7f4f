"""The X server's keyboard, straight through Xlib and XTest: keys down and up by keysym (so
that right-hand modifiers stay apart from the left ones, which xdotool does not keep) or by
keycode (the same key whatever the layout), a keycode's mapping changed as a layout switch
does, the keyboard group locked as a layout switch key does, and the close request that a
window manager's close box sends (the test displays run no window manager)."""
import ctypes
import ctypes.util

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
_XKB_USE_CORE_KBD = 0x0100
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
# Xlib's own handler ends the process on any error, such as a close request to a window that
# has just gone; here an error only means that the request had nothing to act on.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)
_x11.XSetErrorHandler(_ignore_errors)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33


class Keyboard:
    """One connection to the display in DISPLAY. Remembers the keys it holds down, so that
    release_all() leaves the server as it found it whatever a test did."""

    def __init__(self):
        self.d = _x11.XOpenDisplay(None)
        if not self.d:
            raise RuntimeError("cannot open the display")
        self.held = []

    def code(self, keysym):
        """The keycode of a keysym name; a number is a keycode already."""
        if isinstance(keysym, int):
            return keysym
        sym = _x11.XStringToKeysym(keysym.encode())
        code = _x11.XKeysymToKeycode(self.d, sym) if sym else 0
        if not code:
            raise ValueError("no key carries " + keysym)
        return code

    def _fake(self, keysym, down):
        _xtst.XTestFakeKeyEvent(self.d, self.code(keysym), 1 if down else 0, 0)

    def down(self, *keysyms):
        for k in keysyms:
            self._fake(k, True)
            self.held.append(k)
        _x11.XSync(self.d, 0)

    def up(self, *keysyms):
        for k in keysyms:
            self._fake(k, False)
            if k in self.held:
                self.held.remove(k)
        _x11.XSync(self.d, 0)

    def tap(self, *keysyms):
        for k in keysyms:
            self.down(k)
            self.up(k)

    def release_all(self):
        self.up(*reversed(self.held))

    def remap(self, keycode, lower, upper):
        syms = (ctypes.c_ulong * 2)(_x11.XStringToKeysym(lower.encode()), _x11.XStringToKeysym(upper.encode()))
        _x11.XChangeKeyboardMapping(self.d, keycode, 2, syms, 1)
        _x11.XSync(self.d, 0)

    def lock_group(self, group):
        _x11.XkbLockGroup(self.d, _XKB_USE_CORE_KBD, group)
        _x11.XSync(self.d, 0)

    def close_window(self, window):
        ev = _Event()
        ev.xclient.type = _CLIENT_MESSAGE
        ev.xclient.window = window
        ev.xclient.message_type = _x11.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = _x11.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)
        _x11.XSendEvent(self.d, window, 0, 0, ctypes.byref(ev))
        _x11.XSync(self.d, 0)

    def close(self):
        if self.d:
            self.release_all()
            _x11.XCloseDisplay(self.d)
            self.d = None
