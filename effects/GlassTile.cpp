#include "effects/GlassTile.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>

#include "effects/EffectSupport.h"
#include "effects/Bands.h"

namespace {
// The one-dimensional tile walk over n positions with tile size `tile` and
// factor `refraction`, calling emit(p, s) with each position's unlimited
// source. Carried in 64 bits: settings taken as stored may hold any 32-bit
// tile size or factor, and the source then runs far past the frame. The
// source is carried by addition, so a pixel costs no multiplication.
template <class Emit>
void TileWalk(LONG n, LONG tile, LONG refraction, Emit emit)
{
    const int64_t half = tile / 2;
    const int64_t restart = -(half + tile % 2);
    const int64_t step = refraction;
    const int64_t restartSource = restart * step;
    int64_t k = 0;
    int64_t c = 0;
    int64_t s = 0;  // always c + k * refraction
    for (LONG p = 0; p < n; ++p) {
        emit(p, s);
        s += step;
        if (++k == half) {
            c += tile;
            k = restart;
            s = c + restartSource;
        }
    }
}
}  // namespace

HRESULT CQGlassTileFilter::StartStreaming()
{
    // Size the walks for the connected frame so the stream itself allocates nothing.
    const LONG h = FrameHeight();
    EnsureSize(m_columnOffsets, static_cast<size_t>(std::max(FrameWidth(), 0)));
    EnsureSize(m_sourceRows, static_cast<size_t>(h < 0 ? -static_cast<int64_t>(h) : h));
    PrepareThreads();
    return S_OK;
}

bool CQGlassTileFilter::PrepareWalks(LONG w, LONG h)
{
    if (!EnsureSize(m_columnOffsets, static_cast<size_t>(w)) || !EnsureSize(m_sourceRows, static_cast<size_t>(h)))
        return false;
    const LONG tileWidth = m_tileWidth.load(std::memory_order_relaxed);
    const LONG tileHeight = m_tileHeight.load(std::memory_order_relaxed);
    const LONG refraction = m_refraction.load(std::memory_order_relaxed);

    // Rows clamp to the region; a column past the right edge keeps its own
    // position, one left of the region takes column 0.
    LONG* rows = m_sourceRows.data();
    TileWalk(h, tileHeight, refraction,
             [&](LONG p, int64_t s) { rows[p] = static_cast<LONG>(std::clamp<int64_t>(s, 0, h - 1)); });
    LONG* columns = m_columnOffsets.data();
    TileWalk(w, tileWidth, refraction, [&](LONG p, int64_t s) {
        columns[p] = 3 * (s < w ? static_cast<LONG>(std::max<int64_t>(s, 0)) : p);
    });
    return true;
}

void CQGlassTileFilter::RenderRows(const FrameBuffers& f, LONG firstRow, LONG left, LONG w, LONG k0, LONG k1) const
{
    const ptrdiff_t leftBytes = static_cast<ptrdiff_t>(left) * 3;
    // A source row may be read 4 bytes a pixel when the byte after its last
    // pixel still lies in the buffer.
    const BYTE* const srcEnd = f.srcBase + f.frameBytes;
    const LONG* rows = m_sourceRows.data();
    for (LONG y = k0; y < k1; ++y) {
        const BYTE* src = f.SrcRow(firstRow + rows[y]) + leftBytes;
        GatherPixels(f.DstRow(firstRow + y) + leftBytes, src, m_columnOffsets.data(), w,
                     src + 3 * ptrdiff_t{w} < srcEnd);
    }
}

void CQGlassTileFilter::ProcessFrame(const FrameBuffers& f)
{
    if (f.height < 1 || f.width < 1) return;
    if (!PrepareWalks(f.width, f.height)) {
        CopyFramePixels(f);
        return;
    }
    ParallelFor(f.height, RowsPerBand(f.width), [&](int64_t first, int64_t last) {
        RenderRows(f, 0, 0, f.width, static_cast<LONG>(first), static_cast<LONG>(last));
    });
}

void CQGlassTileFilter::ProcessArea(const FrameBuffers& f, const EffectArea& area)
{
    // Without its buffers the area keeps the copied input.
    if (area.Width() < 1 || area.Height() < 1 || !PrepareWalks(area.Width(), area.Height())) {
        CopyFrame(f);
        return;
    }
    ForAreaBands(f, area, Surroundings::Copy,
                 [&](LONG k0, LONG k1) { RenderRows(f, area.originRow, area.left, area.Width(), k0, k1); });
}
