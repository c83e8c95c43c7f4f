// Owners for the Win32 resources the program holds: each frees its resource on every path.
#pragma once

#include "platform/win32/win.h"
#include <commctrl.h>
#include <objbase.h>

#include <utility>

namespace keyvane::win {

// An owned object of pointer type T, freed by the function object Free unless it is null.
template <class T, class Free>
class Scoped {
public:
    Scoped() = default;
    explicit Scoped(T obj) : obj_(obj) {}
    ~Scoped() { Reset(); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    T Get() const { return obj_; }
    // Frees what is held, for a call that writes a new object here.
    T* Out() {
        Reset();
        return &obj_;
    }
    T Release() { return std::exchange(obj_, nullptr); }
    void Reset(T obj = nullptr) {
        if (obj_ != nullptr) Free{}(obj_);
        obj_ = obj;
    }

private:
    T obj_ = nullptr;
};

// CreateFile's failure value is not null; it is not a handle either.
struct CloseKernelHandle {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
struct CloseChangeNotification {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) FindCloseChangeNotification(h);
    }
};
struct DeleteGdiObject {
    void operator()(HGDIOBJ obj) const { DeleteObject(obj); }
};
struct DestroyIconHandle {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct CloseRegistryKey {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
struct DestroyMenuHandle {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct DestroyImageList {
    void operator()(HIMAGELIST list) const { ImageList_Destroy(list); }
};
struct FreeLocalMemory {
    void operator()(void* memory) const { LocalFree(memory); }
};

using ScopedHandle = Scoped<HANDLE, CloseKernelHandle>;
using ScopedChangeNotification = Scoped<HANDLE, CloseChangeNotification>;
template <class T>
using ScopedGdi = Scoped<T, DeleteGdiObject>;  // font, brush, bitmap, pen
using ScopedFont = ScopedGdi<HFONT>;
using ScopedBrush = ScopedGdi<HBRUSH>;
using ScopedBitmap = ScopedGdi<HBITMAP>;
using ScopedIcon = Scoped<HICON, DestroyIconHandle>;
using ScopedKey = Scoped<HKEY, CloseRegistryKey>;
using ScopedMenu = Scoped<HMENU, DestroyMenuHandle>;
using ScopedImageList = Scoped<HIMAGELIST, DestroyImageList>;
// Memory the system allocated with LocalAlloc for us (FormatMessage's buffer, for one).
template <class T>
using ScopedLocal = Scoped<T*, FreeLocalMemory>;

// The DC of a window, or of the screen for null, released with ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~WindowDC() {
        if (dc_ != nullptr) ReleaseDC(hwnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// COM on this thread for a scope. Every successful CoInitializeEx, S_FALSE included, wants
// its CoUninitialize.
class ComApartment {
public:
    explicit ComApartment(DWORD flags) : result_(CoInitializeEx(nullptr, flags)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

// A memory DC that selects one object and puts the old one back before it goes.
class MemoryDC {
public:
    explicit MemoryDC(HDC like) : dc_(CreateCompatibleDC(like)) {}
    ~MemoryDC() {
        if (old_ != nullptr) SelectObject(dc_, old_);
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return dc_; }
    void Select(HGDIOBJ obj) {
        HGDIOBJ prev = SelectObject(dc_, obj);
        if (old_ == nullptr) old_ = prev;
    }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// Selects an object into a DC for a scope.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
    ~Selected() { SelectObject(dc_, old_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace keyvane::win
