// The keyboard on Windows.
#pragma once

#include "platform/win32/win.h"

#include <bitset>

#include "platform/services.h"

namespace keyvane {

// Key states from GetAsyncKeyState. Once it listens to raw keyboard input at a window, which
// reaches that window in the background too and takes nothing from anyone, it also knows
// when a key goes down: the window then sleeps while no key is down.
class Win32Keyboard : public KeyboardState {
public:
    bool IsDown(int vk) override;
    bool AnyKeyDown() override;
    // Asks for the raw input of every keyboard at `window`; false when the system refuses.
    bool Listen(HWND window);
    // A WM_INPUT of that window; a key that goes down wakes the tick.
    void TakeInput(HRAWINPUT input);

private:
    bool listening_ = false;
    // Keys that went down by raw input and have not been seen up since. A key released
    // where raw input does not reach (another desktop) is dropped when GetAsyncKeyState says
    // it is up.
    std::bitset<256> held_;
};

}  // namespace keyvane
