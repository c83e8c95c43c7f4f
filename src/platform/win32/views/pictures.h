// Pictures drawn with their alpha channel: toolbar buttons, menu items, the About icon.
#pragma once

#include "platform/win32/win.h"

#include <vector>

#include "platform/win32/handles.h"

namespace keyvane::win {

// An icon resource as a premultiplied 32-bit bitmap, in colour and greyed for disabled use.
class AlphaPicture {
public:
    AlphaPicture() = default;
    AlphaPicture(HINSTANCE inst, int resource, int size) { Load(inst, resource, size); }
    void Load(HINSTANCE inst, int resource, int size);
    int Size() const { return size_; }
    HBITMAP Colour() const { return colour_.Get(); }
    void Draw(HDC dc, int x, int y, bool greyed) const;

private:
    int size_ = 0;
    ScopedBitmap colour_;
    ScopedBitmap grey_;
};

// The pixels of an icon of `size` by `size` as straight top-down BGRA; an icon without alpha
// takes its transparency from its mask.
std::vector<BYTE> IconPixels(HICON icon, int size);

// Fills a rectangle with a gradient from `from` to `to`.
void FillGradient(HDC dc, const RECT& r, COLORREF from, COLORREF to, bool horizontal);

}  // namespace keyvane::win
