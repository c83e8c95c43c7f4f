#pragma once

typedef struct _XDisplay Display;

namespace keyvane {

// A mirror of the server's key states kept from XInput2 raw key events, which reach us
// whatever window has the focus. Reading it costs no round trip to the server: a tick only
// takes the events already sent. It starts from one XQueryKeymap and takes a fresh one
// whenever the keyboards or their mapping change.
class RawKeyMirror {
public:
    // False when the server has no XInput 2; the caller then asks XQueryKeymap every time.
    bool Start(Display* display);
    // Applies every event already received; true when the keyboard mapping changed.
    bool Drain();
    // Takes the server's state afresh (one round trip).
    void Resync();
    // The state in XQueryKeymap's layout: bit (kc % 8) of byte (kc / 8) is keycode kc.
    const char* Keymap() const { return keymap_; }

private:
    Display* display_ = nullptr;  // not owned
    int opcode_ = 0;
    char keymap_[32] = {};
};

}  // namespace keyvane
