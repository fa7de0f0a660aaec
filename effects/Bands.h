// Frames in bands of rows on the worker pool: the area routines' handling of
// the frame around the area, and the pixel gather of the map-driven effects.
#pragma once
#include <algorithm>
#include <cstdint>

#include "frame/EffectFilter.h"
#include "platform/parallel/pool.h"

// What a band of an area routine does with the frame around the area: the
// input copied, or every byte white.
enum class Surroundings { Copy, White };

// Buffer rows [first, last) of the output as the frame around the area
// shows them: every byte but the area's pixels is copied from the input (or
// set to 255), row padding included. Area routines that write every area
// pixel call it from their bands, so the frame is never copied twice.
void FillAroundArea(const FrameBuffers& frame, const EffectArea& area, LONG first, LONG last,
                    Surroundings surroundings);

// Runs an area routine in bands over all buffer rows: each band first fills
// its rows around the area, then calls render(k0, k1) for the area rows
// k0 .. k1 - 1 (counted from the area origin) that lie in it.
template <class Render>
void ForAreaBands(const FrameBuffers& frame, const EffectArea& area, Surroundings surroundings, Render&& render);

// Pixel i of `dst` (i < n, 3 bytes each) becomes the 3 bytes at src + from[i].
// With `wideReads` each source pixel is read as 4 bytes, so the byte after
// every source pixel must be readable; the byte after the last destination
// pixel is never written.
void GatherPixels(BYTE* dst, const BYTE* src, const int32_t* from, LONG n, bool wideReads);

template <class Render>
void ForAreaBands(const FrameBuffers& frame, const EffectArea& area, Surroundings surroundings, Render&& render)
{
    const LONG origin = area.originRow;
    const LONG end = area.originRow + area.Height();
    ParallelFor(frame.height, RowsPerBand(frame.width), [&](int64_t first, int64_t last) {
        const LONG r0 = static_cast<LONG>(first), r1 = static_cast<LONG>(last);
        FillAroundArea(frame, area, r0, r1, surroundings);
        const LONG k0 = std::max(r0, origin), k1 = std::min(r1, end);
        if (k0 < k1 && area.Width() > 0) render(k0 - origin, k1 - origin);
    });
}
