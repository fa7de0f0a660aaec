#include "effects/Bands.h"

#include <cstring>

void FillAroundArea(const FrameBuffers& frame, const EffectArea& area, LONG first, LONG last,
                    Surroundings surroundings)
{
    // Runs of bytes: the whole stride of a row outside the area, the parts
    // left and right of the area in a row across it.
    const size_t rowBytes = static_cast<size_t>(frame.stride < 0 ? -frame.stride : frame.stride);
    auto fill = [&](ptrdiff_t at, size_t bytes) {
        if (bytes == 0) return;
        if (surroundings == Surroundings::Copy)
            std::memcpy(frame.dstBase + at, frame.srcBase + at, bytes);
        else
            std::memset(frame.dstBase + at, 255, bytes);
    };
    const LONG areaEnd = area.originRow + area.Height();
    const size_t leftBytes = static_cast<size_t>(area.left) * 3;
    const size_t areaBytes = static_cast<size_t>(area.Width()) * 3;
    for (LONG y = first; y < last; ++y) {
        const ptrdiff_t row = frame.DstRow(y) - frame.dstBase;
        if (y < area.originRow || y >= areaEnd || areaBytes == 0) {
            fill(row, rowBytes);
        } else {
            fill(row, leftBytes);
            fill(row + static_cast<ptrdiff_t>(leftBytes + areaBytes), rowBytes - leftBytes - areaBytes);
        }
    }
}

void GatherPixels(BYTE* dst, const BYTE* src, const int32_t* from, LONG n, bool wideReads)
{
    if (n <= 0) return;
    LONG i = 0;
    if (wideReads) {
        // Each store's fourth byte is the next pixel's first, written right after.
        for (; i < n - 1; ++i, dst += 3) {
            uint32_t v;
            std::memcpy(&v, src + from[i], 4);
            std::memcpy(dst, &v, 4);
        }
    }
    for (; i < n; ++i, dst += 3) std::memcpy(dst, src + from[i], 3);
}
