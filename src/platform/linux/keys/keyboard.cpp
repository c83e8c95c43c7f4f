#include "platform/linux/keys/keyboard.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <memory>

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

struct FreeKeyboard {
    void operator()(XkbDescPtr xkb) const { XkbFreeKeyboard(xkb, 0, True); }
};

OutOfRangeGroup OutOfRangeRule(unsigned char groupInfo) {
    switch (XkbOutOfRangeGroupAction(groupInfo)) {
        case XkbClampIntoRange:
            return OutOfRangeGroup::Clamp;
        case XkbRedirectIntoRange:
            return OutOfRangeGroup::Redirect;
        default:
            return OutOfRangeGroup::Wrap;
    }
}

}  // namespace

X11Keyboard::X11Keyboard(const char* displayName) {
    if (displayName == nullptr) return;
    display_.reset(XOpenDisplay(displayName));
    if (!display_) return;
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(OnError);
    SelectXkbEvents();
    ReadMapping();
    mirrored_ = mirror_.Start(display_.get());
    // The round trips above may have left events in Xlib's queue, where no descriptor tells
    // of them: from here on only TakeEvents reads the connection, and it leaves it empty.
    if (mirrored_) TakeEvents(/*checked=*/false);
}

X11Keyboard::~X11Keyboard() = default;

int X11Keyboard::EventDescriptor() const { return mirrored_ ? ConnectionNumber(display_.get()) : -1; }

void X11Keyboard::Listen() {
    if (EventDescriptor() < 0 || notifier_) return;
    notifier_ = std::make_unique<QSocketNotifier>(EventDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        if (TakeEvents(/*checked=*/false)) KeyWentDown();
    });
}

// Xlib takes up XKB as it opens a connection, and the server then sends such a client no
// core MappingNotify for a new keyboard (setxkbmap) and none for a map change that it did not
// select (xmodmap): a client learns of layout changes only through the XKB events it selects.
void X11Keyboard::SelectXkbEvents() {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display_.get(), &opcode, &event, &error, &major, &minor)) return;
    xkbEvent_ = event;
    const unsigned long maps = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display_.get(), XkbUseCoreKbd, maps, maps);
    // Of the state, only the group: modifier changes would wake us on every Shift.
    XkbSelectEventDetails(display_.get(), XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
}

void X11Keyboard::ReadMapping() {
    if (xkbEvent_ < 0) return ReadCoreMapping();
    const std::unique_ptr<XkbDescRec, FreeKeyboard> xkb(XkbGetMap(display_.get(), XkbKeySymsMask, XkbUseCoreKbd));
    if (!xkb || xkb->map == nullptr) return ReadCoreMapping();
    mapping_.keys.clear();
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        KeyboardMapping::Key key;
        key.keycode = kc;
        key.groups = XkbKeyNumGroups(xkb.get(), kc);
        key.width = XkbKeyGroupsWidth(xkb.get(), kc);
        const unsigned char info = XkbKeyGroupInfo(xkb.get(), kc);
        key.outOfRange = OutOfRangeRule(info);
        key.redirectTo = XkbOutOfRangeGroupNumber(info);
        const KeySym* syms = XkbKeySymsPtr(xkb.get(), kc);
        key.syms.assign(syms, syms + XkbKeyNumSyms(xkb.get(), kc));
        mapping_.keys.push_back(std::move(key));
    }
    XkbStateRec state{};
    if (XkbGetState(display_.get(), XkbUseCoreKbd, &state) == Success) group_ = state.group;
    table_.Build(mapping_, group_);
}

// A server without XKB: one group, the first two keysyms of each keycode.
void X11Keyboard::ReadCoreMapping() {
    int minKc = 0, maxKc = 0, per = 0;
    XDisplayKeycodes(display_.get(), &minKc, &maxKc);
    const XPtr<KeySym> syms(XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(minKc), maxKc - minKc + 1, &per));
    mapping_.keys.clear();
    for (int kc = minKc; syms && kc <= maxKc; ++kc) {
        KeyboardMapping::Key key;
        key.keycode = kc;
        key.groups = 1;
        key.width = per < 2 ? per : 2;
        const KeySym* first = syms.get() + static_cast<size_t>(kc - minKc) * static_cast<size_t>(per);
        key.syms.assign(first, first + key.width);
        mapping_.keys.push_back(std::move(key));
    }
    group_ = 0;
    table_.Build(mapping_, group_);
}

// Asking Xlib whether events wait costs two reads of the socket even when none do, and a
// held key asks once a tick: with the mirror, everything that was read was taken, so a
// socket with nothing to read means nothing new, and one poll() tells.
bool X11Keyboard::Unread() const {
    if (!mirrored_) return true;  // XQueryKeymap's round trip may have queued events
    pollfd p{ConnectionNumber(display_.get()), POLLIN, 0};
    return poll(&p, 1, 0) != 0;
}

bool X11Keyboard::TakeEvents(bool checked) {
    if (!display_) return false;
    if (checked && !Unread()) return false;
    Display* d = display_.get();
    bool pressed = false;
    for (;;) {
        bool remap = false, regroup = false, resync = false;
        // XPending reads what the server already sent without asking it anything.
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            switch (mirror_.Apply(ev)) {
                case RawKeyMirror::Event::Press:
                    pressed = true;
                    continue;
                case RawKeyMirror::Event::Release:
                    continue;
                case RawKeyMirror::Event::Devices:
                    resync = true;
                    continue;
                case RawKeyMirror::Event::Other:
                    break;
            }
            if (xkbEvent_ >= 0 && ev.type == xkbEvent_) {
                const auto& xkb = reinterpret_cast<const XkbEvent&>(ev);
                if (xkb.any.xkb_type == XkbStateNotify) {
                    regroup = regroup || xkb.state.group != group_;
                    group_ = xkb.state.group;
                } else if (xkb.any.xkb_type == XkbMapNotify) {
                    remap = true;
                } else if (xkb.any.xkb_type == XkbNewKeyboardNotify) {
                    remap = resync = true;
                }
            } else if (ev.type == MappingNotify) {  // beside the XKB event, or alone without XKB
                XRefreshKeyboardMapping(&ev.xmapping);
                remap = true;
            }
        }
        if (remap) {
            ReadMapping();  // with the group of that moment
        } else if (regroup) {
            table_.Build(mapping_, group_);
        }
        if (resync && mirrored_) {
            mirror_.Resync();
            pressed = pressed || mirror_.AnyDown();
        }
        // A round trip above may have queued further events: take them too, so that none
        // waits unseen while the descriptor stays quiet.
        if (!remap && !resync) return pressed;
    }
}

void X11Keyboard::Refresh() {
    if (!display_) return;
    if (mirrored_) {
        TakeEvents();
        std::memcpy(keymap_, mirror_.Keymap(), sizeof keymap_);
    } else {
        XQueryKeymap(display_.get(), keymap_);
        TakeEvents();
    }
}

bool X11Keyboard::IsDown(int vk) { return display_ && table_.IsDown(vk, keymap_); }

// As of the last reading: the tick reads the connection once, in Refresh, and a key that goes
// down in between makes the descriptor readable, which wakes the tick through Listen.
bool X11Keyboard::AnyKeyDown() {
    if (!display_) return false;
    if (!mirrored_) return true;  // no events to wake a view: it must ask every tick
    return mirror_.AnyDown();
}

}  // namespace keyvane
