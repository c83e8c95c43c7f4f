#include "platform/linux/raw_keys.h"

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

bool RawKeyMirror::Drain() {
    bool remapped = false, resync = false;
    // XPending reads what the server already sent without asking it anything.
    while (XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type != GenericEvent) {
            // Nothing else is selected: a core MappingNotify or an XKB map event.
            if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
            remapped = resync = true;
            continue;
        }
        if (ev.xcookie.extension != opcode_) continue;
        if (!XGetEventData(display_, &ev.xcookie)) continue;
        if (ev.xcookie.evtype == XI_RawKeyPress || ev.xcookie.evtype == XI_RawKeyRelease) {
            const int kc = static_cast<const XIRawEvent*>(ev.xcookie.data)->detail;
            if (kc > 0 && kc < 256) {
                const char bit = static_cast<char>(1 << (kc % 8));
                if (ev.xcookie.evtype == XI_RawKeyPress) {
                    keymap_[kc / 8] = static_cast<char>(keymap_[kc / 8] | bit);
                } else {
                    keymap_[kc / 8] = static_cast<char>(keymap_[kc / 8] & ~bit);
                }
            }
        } else if (ev.xcookie.evtype == XI_HierarchyChanged) {
            resync = true;  // a keyboard came or went, with whatever it held
        }
        XFreeEventData(display_, &ev.xcookie);
    }
    if (resync) Resync();
    return remapped;
}

}  // namespace keyvane
