// Small Windows-side helper of the end-to-end tests.
//   wintool taskbar-created   announces a (re)started shell, as Explorer does when it starts
//   wintool tray-forget <class>  takes the icon 1 of that window class out of the shell's tray,
//                             as a restarted Explorer has lost every icon
//   wintool tray              prints "x y w h" of the shell's taskbar
//   wintool rect <caption>    prints "x y w h" of the visible top-level window with that caption
//   wintool client <caption>  prints "x y w h" of that window's client area, on the screen
//   wintool count <caption>   prints how many visible top-level windows have that caption
//   wintool close <caption>   asks every visible top-level window with that caption to close
//   wintool text <caption>    prints the texts of that window's child controls, one a line
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

HWND FindVisible(const wchar_t* caption) {
    HWND h = nullptr;
    while ((h = FindWindowExW(nullptr, h, nullptr, caption)) != nullptr) {
        if (IsWindowVisible(h)) return h;
    }
    return nullptr;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    // GetWindowText would give another process's edit fields their creation text only.
    wchar_t text[512] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(child, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &got);
    if (text[0] != 0) std::printf("%s\n", Utf8(text).c_str());
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring cmd = argv[1];
    if (cmd == L"taskbar-created") {
        SendNotifyMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        return 0;
    }
    if (cmd == L"tray") {
        HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
        RECT r;
        if (tray == nullptr || !GetWindowRect(tray, &r)) return 1;
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (argc < 3) return 2;
    if (cmd == L"count" || cmd == L"close") {
        int n = 0;
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, nullptr, argv[2])) != nullptr) {
            if (!IsWindowVisible(w)) continue;
            ++n;
            if (cmd == L"close") PostMessageW(w, WM_CLOSE, 0, 0);
        }
        std::printf("%d\n", n);
        return 0;
    }
    if (cmd == L"tray-forget") {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = FindWindowW(argv[2], nullptr);
        nid.uID = 1;
        return nid.hWnd != nullptr && Shell_NotifyIconW(NIM_DELETE, &nid) ? 0 : 1;
    }
    HWND h = FindVisible(argv[2]);
    if (h == nullptr) return 1;
    if (cmd == L"rect") {
        RECT r;
        GetWindowRect(h, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (cmd == L"client") {
        RECT r;
        GetClientRect(h, &r);
        POINT origin{0, 0};
        ClientToScreen(h, &origin);
        std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, r.right, r.bottom);
        return 0;
    }
    if (cmd == L"text") {
        EnumChildWindows(h, PrintChild, 0);
        return 0;
    }
    return 2;
}
