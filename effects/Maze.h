// The Maze filter: the picture broken into a fan of angular sectors around
// its centre, each pixel blended with one displaced along its sector.
#pragma once
#include <cstdint>
#include <vector>

#include "effects/EffectSupport.h"
#include "effects/IQMVMaze.h"

class CQMazeFilter : public CQEffectFilterBase<CQMazeFilter, IQMVMaze, kaleidos_desc::kMaze> {
    using Row = kaleidos_desc::maze::Row;

public:
    // IQMVMaze, beyond the common properties.
    HRESULT get_Divisions(LONG* value) override { return GetLong(m_divisions, value); }
    HRESULT put_Divisions(LONG value) override { return PutRow(m_divisions, value, Row::Divisions); }
    HRESULT get_CenterBreak(VARIANT_BOOL* value) override { return GetFlag(m_centerBreak, value); }
    HRESULT put_CenterBreak(VARIANT_BOOL value) override { return PutFlag(m_centerBreak, value); }

    HRESULT StartStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

protected:
    using CQEffectFilterBase::CQEffectFilterBase;

private:
    // Blends rows k0 .. k1 - 1 of the mapped w-pixel-wide region whose first
    // pixel is column `left` of row `firstRow`.
    void RenderRows(const FrameBuffers& frame, LONG firstRow, LONG left, LONG w, LONG k0, LONG k1) const;
    // Rebuilds the map unless it already holds this geometry and these
    // parameters; false when it cannot be had.
    bool PrepareMap(LONG w, LONG h, ptrdiff_t stride, LONG divisions, bool centerBreak);

    // Parameter block after the common fields, in declaration order.
    std::atomic<LONG> m_centerBreak{Default(Row::CenterBreak)};
    std::atomic<LONG> m_divisions{Default(Row::Divisions)};

    // The per-pixel map, touched only by the streaming thread; it depends only
    // on the region size, the row stride and the parameters, so frames reuse
    // it. Per pixel: the byte offset of its displaced sample from the
    // region's first pixel, and the sample's blend weight.
    std::vector<int32_t> m_samples;
    std::vector<double> m_weights;
    int32_t m_lastSample = 0;  // the largest sample offset
    bool m_mapValid = false;
    LONG m_mapWidth = 0, m_mapHeight = 0, m_mapDivisions = 0;
    ptrdiff_t m_mapStride = 0;
    bool m_mapCenterBreak = false;

public:
    static constexpr OwnField<CQMazeFilter> kFields[] = {
        {Row::Divisions, &CQMazeFilter::m_divisions},
        {Row::CenterBreak, &CQMazeFilter::m_centerBreak},
    };
};
