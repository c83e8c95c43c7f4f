// The end-to-end driver's eyes and hands inside Wine. It runs once per test session and answers
// requests on stdin, one a line: words separated by tabs, UTF-8. Each answer is zero or more
// lines, then a line holding a single ".". Windows are named by their handle in decimal.
//   find CAPTION           every top-level window with that caption: "HWND visible|hidden"
//   shown                  how many top-level windows are visible
//   class NAME [STYLE]     how many visible top-level windows have that window class (and
//                          every bit of that style, e.g. 64 for a balloon among tooltips)
//   rects NAME             "x y w h" of each visible top-level window of that class
//   state HWND             "visible", "hidden" or "gone"
//   rect HWND              "x y w h" of the window on the screen
//   client HWND            "x y w h" of its client area on the screen
//   control HWND CLASS     "x y w h" of its first child window of that window class
//   text HWND              the texts of its child controls, one a line
//   child HWND TEXT        "x y w h enabled checked" of the child control with that text
//                          (an "&" that marks an access key is not part of the text)
//   field HWND LABEL       "x y w h" of the field that the label names: the next tab stop after
//                          it, as the label's access key would focus
//   activate HWND          brings the window to the foreground, as a click on it would
//   foreground             the handle of the foreground window
//   close HWND             asks the window to close, as its close box does
//   tray                   "x y w h" of the shell's taskbar
//   tray-forget CLASS      takes the icon 1 of that window class out of the tray, as a
//                          restarted Explorer has lost every icon
//   taskbar-created        announces a (re)started shell, as Explorer does when it starts
//   run-value NAME         the data of that value under the current user's Run key, if any
//   run-delete NAME        deletes that value
//   write-slowly PATH MS HEX...  writes the pieces (hex bytes) to the file in turn, MS
//                          milliseconds apart, holding it open for writing throughout, as a
//                          slow writer does; "ok" once it is closed
//   resources EXE          what the process of that file name holds:
//                          "gui_gdi gui_user handle_count gdi_table handles key_handles windows";
//                          the first three from GetGuiResources and GetProcessHandleCount
//                          (stubs that answer 0 under Wine 8), the others counted directly: used
//                          entries of its GDI handle table, its entries in the system's handle
//                          list (registry keys apart), its windows (top-level and child)
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/wide.h"

using keyvane::Narrow;
using keyvane::Widen;

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

HWND Handle(const std::string& s) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(s.c_str(), nullptr, 10)));
}

unsigned long long Number(HWND h) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)); }

// WM_GETTEXT, since GetWindowText gives another process's edit fields only their creation text.
std::wstring TextOf(HWND h) {
    wchar_t text[1024] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &got);
    return text;
}

std::wstring WithoutAccessMark(std::wstring s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&') s.erase(i, 1);  // "&&" keeps one
    }
    return s;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

std::vector<HWND> TopLevel() {
    std::vector<HWND> out;
    EnumWindows(
        [](HWND w, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    return out;
}

void WriteSlowly(const std::vector<std::string>& words) {
    const HANDLE file = CreateFileW(Widen(words.at(1)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const DWORD pause = std::strtoul(words.at(2).c_str(), nullptr, 10);
    for (size_t i = 3; i < words.size(); ++i) {
        const std::string bytes = FromHex(words[i]);
        DWORD wrote = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
        FlushFileBuffers(file);
        if (i + 1 < words.size()) Sleep(pause);
    }
    CloseHandle(file);
    std::printf("ok\n");
}

DWORD ProcessOf(const std::wstring& exe) {
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    DWORD pid = 0;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        if (lstrcmpiW(e.szExeFile, exe.c_str()) == 0) pid = e.th32ProcessID;
    }
    CloseHandle(snap);
    return pid;
}

// The used entries of the process's GDI handle table, which its PEB names (as on Windows).
long GdiTableEntries(HANDLE process) {
    struct Entry {
        ULONG64 object;
        ULONG owner;
        USHORT instance;
        UCHAR type;
        UCHAR flags;
        ULONG64 user;
    };
    PROCESS_BASIC_INFORMATION info{};
    ULONG len = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &info, sizeof info, &len) != 0) return -1;
    void* table = nullptr;
    SIZE_T got = 0;
    constexpr size_t kGdiSharedHandleTable = 0xF8;  // its place in the 64-bit PEB
    if (!ReadProcessMemory(process, reinterpret_cast<char*>(info.PebBaseAddress) + kGdiSharedHandleTable, &table,
                           sizeof table, &got) ||
        table == nullptr) {
        return -1;
    }
    std::vector<Entry> entries(0x10000);
    if (!ReadProcessMemory(process, table, entries.data(), entries.size() * sizeof(Entry), &got)) return -1;
    long n = 0;
    for (const Entry& e : entries) n += e.type != 0;
    return n;
}

struct HandleEntry {
    USHORT pid;
    USHORT backTrace;
    UCHAR type;
    UCHAR attributes;
    USHORT value;
    void* object;
    ULONG access;
};

// The system's list of open handles (SystemHandleInformation).
std::vector<HandleEntry> SystemHandles() {
    std::vector<char> buffer(1 << 20);
    ULONG len = 0;
    constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), &len)) ==
           static_cast<NTSTATUS>(0xC0000004L)) {  // STATUS_INFO_LENGTH_MISMATCH
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return {};
    const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
    const auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
    return std::vector<HandleEntry>(entries, entries + count);
}

// The type number of registry keys, from a key of our own.
int KeyType(const std::vector<HandleEntry>& all, HKEY own) {
    for (const HandleEntry& e : all) {
        if (e.pid == static_cast<USHORT>(GetCurrentProcessId()) &&
            e.value == static_cast<USHORT>(reinterpret_cast<uintptr_t>(own))) {
            return e.type;
        }
    }
    return -1;
}

long WindowsOf(DWORD pid) {
    long n = 0;
    for (HWND w : TopLevel()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid) n += 1 + static_cast<long>(Children(w).size());
    }
    return n;
}

void Resources(const std::wstring& exe) {
    const DWORD pid = ProcessOf(exe);
    if (pid == 0) return;
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr) return;
    DWORD handleCount = 0;
    GetProcessHandleCount(process, &handleCount);
    HKEY own = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &own);
    const std::vector<HandleEntry> all = SystemHandles();
    const int keyType = KeyType(all, own);
    long handles = 0, keys = 0;
    for (const HandleEntry& e : all) {
        if (e.pid != static_cast<USHORT>(pid)) continue;
        (e.type == keyType ? keys : handles) += 1;
    }
    if (own != nullptr) RegCloseKey(own);
    std::printf("%lu %lu %lu %ld %ld %ld %ld\n", GetGuiResources(process, GR_GDIOBJECTS),
                GetGuiResources(process, GR_USEROBJECTS), handleCount, GdiTableEntries(process), handles, keys,
                WindowsOf(pid));
    CloseHandle(process);
}

void PrintRect(const RECT& r) { std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top); }

void Answer(const std::vector<std::string>& words) {
    const std::string& cmd = words[0];
    const std::wstring arg = words.size() > 1 ? Widen(words[1]) : std::wstring();
    if (cmd == "find") {
        for (HWND w : TopLevel()) {
            if (TextOf(w) == arg) std::printf("%llu %s\n", Number(w), IsWindowVisible(w) ? "visible" : "hidden");
        }
    } else if (cmd == "shown" || cmd == "class") {
        int n = 0;
        for (HWND w : TopLevel()) {
            wchar_t name[256] = {};
            GetClassNameW(w, name, 256);
            const auto style = static_cast<unsigned long>(GetWindowLongPtrW(w, GWL_STYLE));
            const unsigned long want = words.size() > 2 ? std::strtoul(words[2].c_str(), nullptr, 0) : 0;
            if (IsWindowVisible(w) && (cmd == "shown" || (arg == name && (style & want) == want))) ++n;
        }
        std::printf("%d\n", n);
    } else if (cmd == "rects") {
        for (HWND w : TopLevel()) {
            wchar_t name[256] = {};
            GetClassNameW(w, name, 256);
            RECT r;
            if (IsWindowVisible(w) && arg == name && GetWindowRect(w, &r)) PrintRect(r);
        }
    } else if (cmd == "state") {
        const HWND h = Handle(words.at(1));
        std::printf("%s\n", !IsWindow(h) ? "gone" : IsWindowVisible(h) ? "visible" : "hidden");
    } else if (cmd == "rect") {
        RECT r;
        if (GetWindowRect(Handle(words.at(1)), &r)) PrintRect(r);
    } else if (cmd == "client") {
        const HWND h = Handle(words.at(1));
        RECT r;
        if (GetClientRect(h, &r) && MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2) != 0) PrintRect(r);
    } else if (cmd == "control") {
        const std::wstring want = Widen(words.at(2));
        for (HWND c : Children(Handle(words.at(1)))) {
            wchar_t name[256] = {};
            GetClassNameW(c, name, 256);
            RECT r;
            if (want == name && GetWindowRect(c, &r)) {
                PrintRect(r);
                break;
            }
        }
    } else if (cmd == "text") {
        for (HWND c : Children(Handle(words.at(1)))) {
            const std::wstring t = TextOf(c);
            if (!t.empty()) std::printf("%s\n", Narrow(t).c_str());
        }
    } else if (cmd == "child") {
        const std::wstring want = Widen(words.at(2));
        for (HWND c : Children(Handle(words.at(1)))) {
            RECT r;
            if (WithoutAccessMark(TextOf(c)) != want || !GetWindowRect(c, &r)) continue;
            const LRESULT check = SendMessageW(c, BM_GETCHECK, 0, 0);
            std::printf("%ld %ld %ld %ld %d %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
                        IsWindowEnabled(c) ? 1 : 0, check == BST_CHECKED ? 1 : 0);
            break;
        }
    } else if (cmd == "field") {
        const HWND dialog = Handle(words.at(1));
        const std::wstring want = Widen(words.at(2));
        for (HWND c : Children(dialog)) {
            RECT r;
            if (WithoutAccessMark(TextOf(c)) != want) continue;
            const HWND field = GetNextDlgTabItem(dialog, c, FALSE);
            if (field != nullptr && GetWindowRect(field, &r)) PrintRect(r);
            break;
        }
    } else if (cmd == "activate") {
        SetForegroundWindow(Handle(words.at(1)));
    } else if (cmd == "foreground") {
        std::printf("%llu\n", Number(GetForegroundWindow()));
    } else if (cmd == "close") {
        PostMessageW(Handle(words.at(1)), WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (cmd == "tray") {
        RECT r;
        const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
        if (tray != nullptr && GetWindowRect(tray, &r)) PrintRect(r);
    } else if (cmd == "tray-forget") {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = FindWindowW(arg.c_str(), nullptr);
        nid.uID = 1;
        if (nid.hWnd != nullptr && Shell_NotifyIconW(NIM_DELETE, &nid)) std::printf("ok\n");
    } else if (cmd == "taskbar-created") {
        SendNotifyMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    } else if (cmd == "run-value") {
        wchar_t data[4096] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, arg.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) ==
            ERROR_SUCCESS) {
            std::printf("%s\n", Narrow(data).c_str());
        }
    } else if (cmd == "run-delete") {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, arg.c_str());
    } else if (cmd == "write-slowly") {
        WriteSlowly(words);
    } else if (cmd == "resources") {
        Resources(arg);
    }
}

}  // namespace

int main() {
    GetDesktopWindow();  // Wine starts the virtual desktop, and its taskbar, for the first caller
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        std::vector<std::string> words;
        size_t start = 0;
        for (size_t tab; (tab = s.find('\t', start)) != std::string::npos; start = tab + 1) {
            words.push_back(s.substr(start, tab - start));
        }
        words.push_back(s.substr(start));
        try {
            Answer(words);
        } catch (const std::exception&) {  // a request without its words answers nothing
        }
        std::printf(".\n");
        std::fflush(stdout);
    }
    return 0;
}
