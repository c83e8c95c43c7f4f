// Files' shell icons drawn at a window's DPI, from the shell's system image lists.
#pragma once

#include "platform/win32/win.h"
#include <commctrl.h>

#include <unordered_map>
#include <vector>

#include "platform/win32/handles.h"

namespace keyvane::win {

// Draws icons of the system image lists (by their index there) at one size. The lists hold
// each icon once for the whole process at the sizes the system uses: at 125 % and 150 % its
// small icons are 20 and 24 pixels. Where no list has the wanted size, the icon of the next
// larger list is scaled down once (never a small one stretched up) and kept, premultiplied,
// by its index: memory follows the distinct icons drawn, not the rows.
class ShellIcons {
public:
    // The size in pixels; forgets what was scaled for another size.
    void SetSize(int pixels);
    int Size() const { return size_; }
    // Draws icon `index` of the system lists with its top left corner at (x, y).
    void Draw(HDC dc, int index, int x, int y);

private:
    const std::vector<BYTE>& Scaled(int index);

    int size_ = 0;
    HIMAGELIST source_ = nullptr;  // a system image list; the shell's, not ours to free
    int sourceSize_ = 0;
    bool exact_ = false;
    std::unordered_map<int, std::vector<BYTE>> scaled_;  // index -> BGRA at size_
    ScopedBitmap scratch_;                               // size_ by size_, for AlphaBlend
    void* scratchBits_ = nullptr;
};

}  // namespace keyvane::win
