#pragma once

#include <memory>

#include "platform/linux/keys/keymap.h"
#include "platform/linux/keys/raw_keys.h"
#include "platform/linux/x11_owners.h"
#include "platform/services.h"

class QSocketNotifier;

namespace keyvane {

// Physical key states from the X server, system-wide, on a connection of our own: polling
// through Qt's connection would wake Qt's event thread on every reply, and Qt may not be on X
// at all. Where the server has XInput 2.1 the states come from a mirror kept by raw key
// events, so a tick asks the server nothing and a view can sleep until the connection has
// news; otherwise every tick asks XQueryKeymap. A tick reads the connection once, in Refresh.
// The layout follows XKB's events on the same connection: the active group and every change
// of the mapping. Without a display no key is ever down.
class X11Keyboard : public KeyboardState {
public:
    // `displayName` null: no display, keys never down.
    explicit X11Keyboard(const char* displayName);
    ~X11Keyboard() override;

    void Refresh() override;
    bool IsDown(int vk) override;
    bool AnyKeyDown() override;
    // Applies every event that waits on the connection; true when a key went down among them.
    // `checked`: first asks whether anything came at all, which costs less than Xlib's asking
    // when nothing did; false where the caller knows that something did.
    bool TakeEvents(bool checked = true);
    // The connection's descriptor, readable when events wait; -1 without raw events.
    int EventDescriptor() const;
    // Hears of the connection's events from Qt's event loop (which must exist), so that a key
    // going down wakes the tick; without raw events there is nothing to hear.
    void Listen();
    bool Connected() const { return display_ != nullptr; }
    // The keyboard group in use, for tests.
    int Group() const { return group_; }

private:
    // Whether the connection may hold events not yet taken.
    bool Unread() const;
    void SelectXkbEvents();
    void ReadMapping();
    void ReadCoreMapping();

    UniqueDisplay display_;
    int xkbEvent_ = -1;  // the XKB extension's event code; -1 without XKB
    KeyboardMapping mapping_;
    int group_ = 0;
    KeycodeTable table_;
    RawKeyMirror mirror_;
    bool mirrored_ = false;  // key states from raw events, no round trip per tick
    char keymap_[32] = {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace keyvane
