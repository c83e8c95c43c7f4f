#include "platform/win32/desktop.h"

#include "platform/win32/win.h"
#include <shellapi.h>

#include "platform/win32/wide.h"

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

void Win32Pauser::Sleep(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

void Win32Shell::Open(const std::string& file, const std::string& params, int showCmd) {
    // An empty parameter cell passes an empty text, not a missing one.
    ShellExecuteW(nullptr, L"open", Widen(file).c_str(), Widen(params).c_str(), nullptr, showCmd);
}

IconHandle Win32IconSource::Fetch(const std::string& file) {
    // A name that is not in the file system has no icon: no need to ask the shell, which
    // takes long to say so (milliseconds a name under Wine).
    const std::wstring name = Widen(file);
    if (name.empty() || GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    const auto known = known_.find(file);
    if (known != known_.end()) return known->second;
    SHFILEINFOW info{};
    constexpr UINT kFlags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    const bool found = SHGetFileInfoW(name.c_str(), 0, &info, sizeof info, kFlags) != 0 && info.iIcon >= 0;
    const IconHandle icon = found ? static_cast<IconHandle>(info.iIcon) + 1 : 0;
    if (found) known_.emplace(file, icon);
    return icon;
}

}  // namespace keyvane
