#include "platform/linux/keys/raw_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace keyvane {

bool RawKeyMirror::Start(Display* display) {
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error)) return false;
    // From 2.1 on, raw events reach the root window whether or not anyone holds a grab.
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) return false;
    display_ = display;
    // Raw events of the master devices: one event per key, whoever has the focus or a grab.
    unsigned char keys[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(keys, XI_RawKeyPress);
    XISetMask(keys, XI_RawKeyRelease);
    // Hierarchy changes can only be asked of all devices.
    unsigned char devices[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(devices, XI_HierarchyChanged);
    XIEventMask masks[] = {{XIAllMasterDevices, sizeof keys, keys}, {XIAllDevices, sizeof devices, devices}};
    XISelectEvents(display, DefaultRootWindow(display), masks, 2);
    // Selected first, then read: a key that moves in between shows up as an event.
    Resync();
    return true;
}

void RawKeyMirror::Resync() { XQueryKeymap(display_, keymap_); }

bool RawKeyMirror::AnyDown() const {
    for (const char byte : keymap_)
        if (byte != 0) return true;
    return false;
}

RawKeyMirror::Event RawKeyMirror::Apply(XEvent& ev) {
    if (display_ == nullptr || ev.type != GenericEvent || ev.xcookie.extension != opcode_) return Event::Other;
    if (!XGetEventData(display_, &ev.xcookie)) return Event::Other;
    Event what = Event::Other;
    if (ev.xcookie.evtype == XI_RawKeyPress || ev.xcookie.evtype == XI_RawKeyRelease) {
        const bool press = ev.xcookie.evtype == XI_RawKeyPress;
        const int kc = static_cast<const XIRawEvent*>(ev.xcookie.data)->detail;
        if (kc > 0 && kc < 256) {
            const char bit = static_cast<char>(1 << (kc % 8));
            keymap_[kc / 8] = static_cast<char>(press ? keymap_[kc / 8] | bit : keymap_[kc / 8] & ~bit);
        }
        what = press ? Event::Press : Event::Release;
    } else if (ev.xcookie.evtype == XI_HierarchyChanged) {
        what = Event::Devices;  // a keyboard came or went, with whatever it held
    }
    XFreeEventData(display_, &ev.xcookie);
    return what;
}

}  // namespace keyvane
