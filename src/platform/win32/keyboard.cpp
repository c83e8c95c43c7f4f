#include "platform/win32/keyboard.h"

namespace keyvane {

bool Win32Keyboard::IsDown(int vk) { return vk != 0 && (GetAsyncKeyState(vk) & 0x8000) != 0; }

namespace {
bool MouseButton(int vk) { return vk == VK_LBUTTON || vk == VK_RBUTTON || (vk >= VK_MBUTTON && vk <= VK_XBUTTON2); }
}  // namespace

bool Win32Keyboard::Listen(HWND window) {
    RAWINPUTDEVICE keyboards{};
    keyboards.usUsagePage = 0x01;  // generic desktop
    keyboards.usUsage = 0x06;      // keyboard
    keyboards.dwFlags = RIDEV_INPUTSINK;
    keyboards.hwndTarget = window;
    listening_ = RegisterRawInputDevices(&keyboards, 1, sizeof keyboards) != FALSE;
    if (!listening_) return false;
    // A key held since before we listened: no raw input will tell of it.
    for (int vk = 1; vk < 255; ++vk)
        if (!MouseButton(vk) && IsDown(vk)) held_.set(static_cast<size_t>(vk));
    return true;
}

void Win32Keyboard::TakeInput(HRAWINPUT input) {
    RAWINPUT raw{};
    UINT size = sizeof raw;
    if (GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1)) return;
    if (raw.header.dwType != RIM_TYPEKEYBOARD) return;
    const int vk = raw.data.keyboard.VKey;
    if (vk <= 0 || vk >= 255) return;  // 255: a key that stands for none (a fake Shift)
    const bool down = (raw.data.keyboard.Flags & RI_KEY_BREAK) == 0;
    held_.set(static_cast<size_t>(vk), down);
    if (down) KeyWentDown();
}

bool Win32Keyboard::AnyKeyDown() {
    if (!listening_) return true;  // no input to wake a view: it must ask every tick
    for (size_t vk = 1; vk < held_.size(); ++vk) {
        if (held_[vk] && !IsDown(static_cast<int>(vk))) held_.reset(vk);
    }
    return held_.any();
}

}  // namespace keyvane
