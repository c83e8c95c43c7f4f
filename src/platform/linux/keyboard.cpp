#include "platform/linux/keyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace keyvane {

namespace {

// The X server went away: nothing can be polled or shown any more. The list file is saved
// after every change, so ending here loses nothing.
int OnIoError(Display*) {
    static const char msg[] = "Keyvane: the connection to the X server was lost.\n";
    (void)!write(STDERR_FILENO, msg, sizeof msg - 1);
    _exit(1);
}

// A failed request on our connection (none is expected) must not end the program.
int OnError(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11KeyboardState::X11KeyboardState(const char* displayName) {
    if (displayName == nullptr) return;
    display_.reset(XOpenDisplay(displayName));
    if (!display_) return;
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(OnError);
    ReadMapping();
    mirrored_ = mirror_.Start(display_.get());
}

void X11KeyboardState::ReadMapping() {
    int minKc = 0, maxKc = 0;
    XDisplayKeycodes(display_.get(), &minKc, &maxKc);
    int per = 0;
    const XPtr<KeySym> syms(XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(minKc), maxKc - minKc + 1, &per));
    KeyboardMapping mapping;
    mapping.minKeycode = minKc;
    if (syms) {
        mapping.perKeycode = per;
        mapping.syms.assign(syms.get(), syms.get() + static_cast<size_t>(per) * static_cast<size_t>(maxKc - minKc + 1));
    }
    table_.Build(mapping);
    mappingRead_ = std::chrono::steady_clock::now();
}

// This connection selects no events: what arrives tells of a keyboard mapping change, as a
// core MappingNotify or, once Xlib has taken up XKB, as an XKB map event. The keymap query's
// round trip has already read any that is waiting, so looking costs no system call.
void X11KeyboardState::HandleEvents() {
    bool remap = false;
    while (XEventsQueued(display_.get(), QueuedAlready) > 0) {
        XEvent ev;
        XNextEvent(display_.get(), &ev);
        if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
        remap = true;
    }
    if (remap) ReadMapping();
}

void X11KeyboardState::Refresh() {
    if (!display_) return;
    if (mirrored_) {
        if (mirror_.Drain()) ReadMapping();
    } else {
        XQueryKeymap(display_.get(), keymap_);
        HandleEvents();
    }
    // Servers with XKB do not always tell a client of a mapping change that it made no
    // request about, so the mapping is also read again every few seconds: one small round
    // trip, against a hundred keymap queries a second. The mirror is set from the server's
    // own state at the same time, so that nothing it might have missed lasts.
    const auto now = std::chrono::steady_clock::now();
    if (now - mappingRead_ > kMappingRecheck) {
        ReadMapping();
        if (mirrored_) mirror_.Resync();
    }
    if (mirrored_) std::memcpy(keymap_, mirror_.Keymap(), sizeof keymap_);
}

bool X11KeyboardState::IsDown(int vk) { return display_ && table_.IsDown(vk, keymap_); }

}  // namespace keyvane
