// The Maze filter: the picture broken into a fan of angular sectors around
// its centre, each pixel blended with one displaced along its sector.
#pragma once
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
    // Where a pixel takes its displaced sample from, and with what weight.
    struct Tap {
        LONG column;  // byte offset of the sample within its region row
        LONG row;     // region row of the sample
        double weight;
    };

    // Blends the w x h region whose first pixel is column `left` of row
    // `firstRow`. False when the map cannot be had.
    bool Render(const FrameBuffers& frame, LONG firstRow, LONG left, LONG w, LONG h);
    // Rebuilds the map unless it already holds this geometry and these parameters.
    bool PrepareMap(LONG w, LONG h, LONG divisions, bool centerBreak);

    // Parameter block after the common fields, in declaration order.
    std::atomic<LONG> m_centerBreak{Default(Row::CenterBreak)};
    std::atomic<LONG> m_divisions{Default(Row::Divisions)};

    // The per-pixel map, touched only by the streaming thread; it depends only
    // on the region size and the parameters, so frames reuse it.
    std::vector<Tap> m_map;
    bool m_mapValid = false;
    LONG m_mapWidth = 0, m_mapHeight = 0, m_mapDivisions = 0;
    bool m_mapCenterBreak = false;

public:
    static constexpr OwnField<CQMazeFilter> kFields[] = {
        {Row::Divisions, &CQMazeFilter::m_divisions},
        {Row::CenterBreak, &CQMazeFilter::m_centerBreak},
    };
};
