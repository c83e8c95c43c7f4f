// Injects storms of key presses and releases through XTest and checks after each one that
// the raw-event mirror holds exactly what XQueryKeymap says. Needs a display (xvfb-run).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "platform/linux/keys/raw_keys.h"
#include "platform/linux/x11_owners.h"

namespace {

// What the keyboard's owner does with its connection: every event to the mirror, and a fresh
// state once the keyboards have changed.
void Drain(Display* display, keyvane::RawKeyMirror& mirror) {
    bool resync = false;
    while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
        resync = mirror.Apply(ev) == keyvane::RawKeyMirror::Event::Devices || resync;
    }
    if (resync) mirror.Resync();
}

}  // namespace

int main() {
    const keyvane::UniqueDisplay injectorConnection(XOpenDisplay(nullptr));
    const keyvane::UniqueDisplay watchedConnection(XOpenDisplay(nullptr));
    Display* injector = injectorConnection.get();
    Display* watched = watchedConnection.get();
    if (injector == nullptr || watched == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    keyvane::RawKeyMirror mirror;
    if (!mirror.Start(watched)) {
        std::fprintf(stderr, "no XInput 2.1 on this server\n");
        return 2;
    }
    int minKc = 0, maxKc = 0;
    XDisplayKeycodes(injector, &minKc, &maxKc);
    std::mt19937 rng(12345);
    bool held[256] = {};
    int mismatches = 0, events = 0;
    const int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        const int burst = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < burst; ++i) {
            const int kc = minKc + static_cast<int>(rng() % static_cast<unsigned>(maxKc - minKc + 1));
            held[kc] = !held[kc];
            XTestFakeKeyEvent(injector, static_cast<unsigned>(kc), held[kc], 0);
            ++events;
        }
        XSync(injector, False);
        XSync(watched, False);  // what the server sent us is now in our queue
        Drain(watched, mirror);
        char truth[32];
        XQueryKeymap(watched, truth);
        Drain(watched, mirror);
        if (std::memcmp(truth, mirror.Keymap(), sizeof truth) != 0) ++mismatches;
    }
    for (int kc = minKc; kc <= maxKc; ++kc)
        if (held[kc]) XTestFakeKeyEvent(injector, static_cast<unsigned>(kc), False, 0);
    XSync(injector, False);
    std::printf("%d rounds, %d key events, %d mismatches\n", rounds, events, mismatches);
    return mismatches == 0 ? 0 : 1;
}
