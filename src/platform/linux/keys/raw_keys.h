#pragma once

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace keyvane {

// A mirror of the server's key states kept from XInput2 raw key events, which reach us
// whatever window has the focus. Reading it costs no round trip to the server: the events
// come on their own, and the connection's owner hands each one to Apply(). It starts from one
// XQueryKeymap and takes a fresh one whenever the keyboards change.
class RawKeyMirror {
public:
    // False when the server has no XInput 2.1; the caller then asks XQueryKeymap every time.
    bool Start(Display* display);
    enum class Event { Other, Press, Release, Devices };
    // Applies one event of the connection: a raw key event changes the mirror; Devices means
    // that keyboards came or went, and the owner should Resync() once the queue is empty.
    Event Apply(XEvent& event);
    // Takes the server's state afresh (one round trip).
    void Resync();
    bool AnyDown() const;
    // The state in XQueryKeymap's layout: bit (kc % 8) of byte (kc / 8) is keycode kc.
    const char* Keymap() const { return keymap_; }

private:
    Display* display_ = nullptr;  // not owned
    int opcode_ = 0;
    char keymap_[32] = {};
};

}  // namespace keyvane
