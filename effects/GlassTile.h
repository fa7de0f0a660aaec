// The Glass Tile filter: the picture seen through a wall of glass blocks,
// each tile showing a shrunken view of the picture around its centre.
#pragma once
#include <vector>

#include "effects/EffectSupport.h"
#include "effects/IQMVGlassTile.h"

class CQGlassTileFilter : public CQEffectFilterBase<CQGlassTileFilter, IQMVGlassTile, kaleidos_desc::kGlassTile> {
    using Row = kaleidos_desc::glasstile::Row;

public:
    // IQMVGlassTile, beyond the common properties.
    HRESULT get_TileWidth(LONG* value) override { return GetLong(m_tileWidth, value); }
    HRESULT put_TileWidth(LONG value) override { return PutRow(m_tileWidth, value, Row::TileWidth); }
    HRESULT get_TileHeight(LONG* value) override { return GetLong(m_tileHeight, value); }
    HRESULT put_TileHeight(LONG value) override { return PutRow(m_tileHeight, value, Row::TileHeight); }
    HRESULT get_Refraction(LONG* value) override { return GetLong(m_refraction, value); }
    HRESULT put_Refraction(LONG value) override { return PutRow(m_refraction, value, Row::Refraction); }

    HRESULT StartStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

protected:
    using CQEffectFilterBase::CQEffectFilterBase;

private:
    // Works out the tile walks of a w x h region; false when the walk
    // buffers cannot be had.
    bool PrepareWalks(LONG w, LONG h);
    // Applies the walks to region rows k0 .. k1 - 1 of the w-pixel-wide
    // region whose first pixel is column `left` of row `firstRow` (rows as
    // the frame addresses them).
    void RenderRows(const FrameBuffers& frame, LONG firstRow, LONG left, LONG w, LONG k0, LONG k1) const;

    // Parameter block after the common fields, in declaration order.
    std::atomic<LONG> m_tileHeight{Default(Row::TileHeight)};
    std::atomic<LONG> m_tileWidth{Default(Row::TileWidth)};
    std::atomic<LONG> m_refraction{Default(Row::Refraction)};

    // Per-stream walk buffers, touched only by the streaming thread.
    std::vector<LONG> m_columnOffsets;  // source byte offset within the region row
    std::vector<LONG> m_sourceRows;     // source row within the region

public:
    static constexpr OwnField<CQGlassTileFilter> kFields[] = {
        {Row::TileWidth, &CQGlassTileFilter::m_tileWidth},
        {Row::TileHeight, &CQGlassTileFilter::m_tileHeight},
        {Row::Refraction, &CQGlassTileFilter::m_refraction},
    };
};
