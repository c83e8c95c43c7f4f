// The keyboard, the pause, the shell's open action and its file icons on Windows.
#pragma once

#include <string>
#include <unordered_map>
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

class Win32Pauser : public Pauser {
public:
    void Sleep(int ms) override;
};

class Win32Shell : public Shell {
public:
    void Open(const std::string& file, const std::string& params, int showCmd) override;
};

// A handle is the icon's place in the shell's system image lists, plus one. Those lists keep
// each icon once for the process, at the sizes of every DPI, so a row holds no icon of its
// own: 10,000 rows would otherwise want 10,000 icon handles, the default quota of a process.
// There is nothing to release.
class Win32IconSource : public IconSource {
public:
    IconHandle Fetch(const std::string& file) override;
    void Release(IconHandle) override {}
    static int SystemIndex(IconHandle icon) { return static_cast<int>(icon) - 1; }

private:
    // The icon of each file name the shell was asked about. The shell keeps a file's icon for
    // the process too; a name asked again (one program in many rows) costs only the check
    // that the file is still there.
    std::unordered_map<std::string, IconHandle> known_;
};

}  // namespace keyvane
