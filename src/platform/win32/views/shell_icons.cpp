/*
 * Draws shell icons from the system image lists at a requested pixel size. SetSize picks one list
 * and decides whether its icons can be drawn as they are or must be scaled, and for scaling it
 * makes a scratch DIB section. Draw then either hands the index to the image list, or gets pixels
 * from Scaled, which extracts them with IconPixels, reduces them with ScaleDown and caches them by
 * index, and copies them into the scratch bitmap for AlphaBlend. SetSize must run before Draw, and
 * calling it again drops the cache.
 */
#include "platform/win32/views/shell_icons.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/views/pictures.h"

namespace keyvane::win {

namespace {

// IImageList, which SHGetImageList hands out; its pointer is the list's HIMAGELIST.
constexpr GUID kImageListInterface{0x46eb5926, 0x582e, 0x4017, {0x9f, 0xdf, 0xe8, 0x99, 0x8d, 0xaa, 0x09, 0x50}};

// One system image list and its icon width in pixels; a null list means none was found.
struct SystemList {
    HIMAGELIST list = nullptr;
    int size = 0;
};

// Returns an empty SystemList when the shell cannot give the list or its size; only the width is
// kept, the icons being square.
SystemList Get(int which) {
    void* list = nullptr;
    if (FAILED(SHGetImageList(which, kImageListInterface, &list)) || list == nullptr) return {};
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(static_cast<HIMAGELIST>(list), &cx, &cy)) return {};
    return {static_cast<HIMAGELIST>(list), cx};
}

// Straight BGRA pixels of `from` by `from` to premultiplied BGRA of `to` by `to` (smaller):
// each pixel the average of the area it covers, so that thin lines stay and nothing jags.
std::vector<BYTE> ScaleDown(const std::vector<BYTE>& px, int from, int to) {
    // Colours are premultiplied before averaging so that the colour of transparent pixels does not
    // bleed into edges; alpha is kept as it is.
    std::vector<float> pre(px.size());
    for (size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3] / 255.0f;
        for (size_t c = 0; c < 3; ++c) pre[i + c] = px[i + c] * a;
        pre[i + 3] = px[i + 3];
    }
    std::vector<BYTE> out(static_cast<size_t>(to) * static_cast<size_t>(to) * 4);
    // Each output pixel covers `step` source pixels per side. From 32 to 20 the step is 1.6, so
    // output pixel 1 spans 1.6 to 3.2 and takes source 1 at weight 0.4, source 2 at 1 and source 3
    // at 0.2.
    const double step = static_cast<double>(from) / to;
    for (int dy = 0; dy < to; ++dy) {
        const double y0 = dy * step, y1 = (dy + 1) * step;
        for (int dx = 0; dx < to; ++dx) {
            const double x0 = dx * step, x1 = (dx + 1) * step;
            double sum[4] = {0, 0, 0, 0}, area = 0;
            // The min with `from` keeps the rounded-up last edge inside the source.
            for (int sy = static_cast<int>(y0); sy < std::min(from, static_cast<int>(std::ceil(y1))); ++sy) {
                const double wy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
                for (int sx = static_cast<int>(x0); sx < std::min(from, static_cast<int>(std::ceil(x1))); ++sx) {
                    const double w = wy * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
                    const size_t i =
                        (static_cast<size_t>(sy) * static_cast<size_t>(from) + static_cast<size_t>(sx)) * 4;
                    for (size_t c = 0; c < 4; ++c) sum[c] += pre[i + c] * w;
                    area += w;
                }
            }
            const size_t o = (static_cast<size_t>(dy) * static_cast<size_t>(to) + static_cast<size_t>(dx)) * 4;
            // Dividing by the covered area, 2.56 for a step of 1.6, gives the average; an empty
            // area gives 0.
            for (size_t c = 0; c < 4; ++c) out[o + c] = static_cast<BYTE>(std::lround(area > 0 ? sum[c] / area : 0));
        }
    }
    return out;
}

}  // namespace

void ShellIcons::SetSize(int pixels) {
    // The cache and the scratch bitmap belong to the previous size, so they go first.
    scaled_.clear();
    scratch_.Reset();
    scratchBits_ = nullptr;
    // The list of that size, else the smallest larger one, else the largest there is.
    SystemList exact, larger, largest;
    for (const int which : {SHIL_SMALL, SHIL_SYSSMALL, SHIL_LARGE, SHIL_EXTRALARGE}) {
        const SystemList l = Get(which);
        if (l.list == nullptr) continue;
        if (l.size == pixels) exact = l;
        if (l.size > pixels && (larger.list == nullptr || l.size < larger.size)) larger = l;
        if (largest.list == nullptr || l.size > largest.size) largest = l;
    }
    // For a wanted 20 with lists of 16 and 32 there is no exact match, so 32, the smallest larger,
    // is chosen and scaled down.
    const SystemList chosen = exact.list != nullptr ? exact : larger.list != nullptr ? larger : largest;
    source_ = chosen.list;
    sourceSize_ = chosen.size;
    // A chosen list no larger than wanted is drawn at its own size, so asking for 60 with a
    // largest list of 48 draws 48-pixel icons; with no list at all size_ is 0 and Draw does
    // nothing.
    exact_ = chosen.list == nullptr || chosen.size <= pixels;
    size_ = exact_ ? chosen.size : pixels;
    if (exact_) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size_;
    bi.bmiHeader.biHeight = -size_;  // top-down, as the pixels are kept
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    scratch_.Reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &scratchBits_, nullptr, 0));
}

const std::vector<BYTE>& ShellIcons::Scaled(int index) {
    auto it = scaled_.find(index);
    if (it != scaled_.end()) return it->second;
    std::vector<BYTE> px;
    // ScopedIcon frees the icon that ImageList_GetIcon creates.
    const ScopedIcon icon(ImageList_GetIcon(source_, index, ILD_TRANSPARENT));
    if (icon.Get() != nullptr) px = ScaleDown(IconPixels(icon.Get(), sourceSize_), sourceSize_, size_);
    // Stored even when empty, so an unreadable icon is not fetched again; unordered_map references
    // stay valid as entries are added.
    return scaled_.emplace(index, std::move(px)).first->second;
}

void ShellIcons::Draw(HDC dc, int index, int x, int y) {
    if (source_ == nullptr || index < 0) return;
    if (exact_) {
        ImageList_Draw(source_, index, dc, x, y, ILD_TRANSPARENT);
        return;
    }
    const std::vector<BYTE>& px = Scaled(index);
    // Empty pixels mean the icon could not be read; null bits mean the scratch section was not
    // made.
    if (px.empty() || scratchBits_ == nullptr) return;
    GdiFlush();  // GDI may still be reading the bits for the last icon
    // px holds size_*size_*4 bytes, the same as the scratch bitmap made in SetSize.
    std::memcpy(scratchBits_, px.data(), px.size());
    MemoryDC mem(dc);
    mem.Select(scratch_.Get());
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, size_, size_, mem.Get(), 0, 0, size_, size_, blend);
}

}  // namespace keyvane::win
