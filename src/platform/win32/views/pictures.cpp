/*
 * Turns icon resources into 32-bit top-down bitmaps and draws them with their alpha channel.
 * IconPixels reads an icon's colour bitmap as straight BGRA, and takes alpha from the mask when
 * the colour bitmap has none. AlphaPicture::Load builds two bitmaps from those pixels, one
 * premultiplied in colour and one pale and greyed, and Draw blends either of them with AlphaBlend.
 * FillGradient paints the two-colour fills drawn behind them.
 */
#include "platform/win32/views/pictures.h"

#include <vector>

namespace keyvane::win {

namespace {

// `bgra` must hold exactly size*size*4 bytes, since the copy takes its whole length; returns null
// when the section cannot be made.
HBITMAP MakeBitmap(const std::vector<BYTE>& bgra, int size) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp != nullptr) memcpy(bits, bgra.data(), bgra.size());
    return bmp;
}

}  // namespace

std::vector<BYTE> IconPixels(HICON icon, int size) {
    // Zeroed first, so a failed GetIconInfo or an icon without a colour bitmap yields a fully
    // transparent picture.
    std::vector<BYTE> px(static_cast<size_t>(size) * size * 4, 0);
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return px;
    ScopedBitmap colour(info.hbmColor), mask(info.hbmMask);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    const WindowDC screen(nullptr);
    if (colour.Get() != nullptr) GetDIBits(screen.Get(), colour.Get(), 0, size, px.data(), &bi, DIB_RGB_COLORS);
    bool hasAlpha = false;
    // An alpha of 0 on every pixel means the colour bitmap carries no alpha, so the mask decides
    // transparency instead.
    for (size_t i = 3; i < px.size(); i += 4) hasAlpha = hasAlpha || px[i] != 0;
    if (!hasAlpha && mask.Get() != nullptr) {
        std::vector<BYTE> m(px.size());
        GetDIBits(screen.Get(), mask.Get(), 0, size, m.data(), &bi, DIB_RGB_COLORS);
        // A set mask pixel marks transparency: a nonzero mask byte gives alpha 0, otherwise 255.
        for (size_t i = 0; i < px.size(); i += 4) px[i + 3] = m[i] != 0 ? 0 : 255;
    }
    return px;
}

void AlphaPicture::Load(HINSTANCE inst, int resource, int size) {
    size_ = size;
    HICON icon = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(resource), IMAGE_ICON, size, size, 0));
    ScopedIcon owned(icon);
    if (icon == nullptr) return;
    std::vector<BYTE> px = IconPixels(icon, size);
    std::vector<BYTE> grey(px.size());
    for (size_t i = 0; i < px.size(); i += 4) {
        const BYTE a = px[i + 3];
        // The blue, green and red weights 29, 150 and 77 sum to 256, so the shift gives a 0 to 255
        // luminance; below, luminance 0 becomes grey 160 and 255 becomes 250.
        const int lum = (px[i] * 29 + px[i + 1] * 150 + px[i + 2] * 77) >> 8;
        const BYTE g = static_cast<BYTE>(160 + lum * 90 / 255);  // light and flat, as disabled pictures are
        // The greyed alpha is three fifths of the original, so an opaque 255 becomes 153.
        const BYTE ga = static_cast<BYTE>(a * 3 / 5);
        for (int c = 0; c < 3; ++c) {
            // Premultiplied for AC_SRC_ALPHA: a red of 200 at alpha 128 is stored as 100.
            px[i + c] = static_cast<BYTE>(px[i + c] * a / 255);
            grey[i + c] = static_cast<BYTE>(g * ga / 255);
        }
        grey[i + 3] = ga;
    }
    // Reset frees the bitmaps of any earlier Load.
    colour_.Reset(MakeBitmap(px, size));
    grey_.Reset(MakeBitmap(grey, size));
}

void AlphaPicture::Draw(HDC dc, int x, int y, bool greyed) const {
    HBITMAP bmp = greyed ? grey_.Get() : colour_.Get();
    if (bmp == nullptr) return;
    MemoryDC mem(dc);
    mem.Select(bmp);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, size_, size_, mem.Get(), 0, 0, size_, size_, blend);
}

void FillGradient(HDC dc, const RECT& r, COLORREF from, COLORREF to, bool horizontal) {
    // TRIVERTEX channels are 16 bits, so each 8-bit value moves into the high byte: 255 becomes
    // 0xFF00.
    TRIVERTEX v[2] = {
        {r.left, r.top, static_cast<COLOR16>(GetRValue(from) << 8), static_cast<COLOR16>(GetGValue(from) << 8),
         static_cast<COLOR16>(GetBValue(from) << 8), 0},
        {r.right, r.bottom, static_cast<COLOR16>(GetRValue(to) << 8), static_cast<COLOR16>(GetGValue(to) << 8),
         static_cast<COLOR16>(GetBValue(to) << 8), 0},
    };
    GRADIENT_RECT g{0, 1};
    GradientFill(dc, v, 2, &g, 1, horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

}  // namespace keyvane::win
