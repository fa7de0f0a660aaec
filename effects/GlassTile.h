// The Glass Tile filter: the picture seen through a wall of glass blocks,
// each tile showing a shrunken view of the picture around its centre.
#pragma once
#include <vector>

#include "effects/IQMVGlassTile.h"
#include "frame/CommonImpl.h"
#include "frame/EffectFilter.h"
#include "frame/FilterDispatch.h"
#include "frame/ModuleIds.h"

class CQGlassTileFilter : public CQEFXCommon,
                          public CFilterDispatchImpl<CQEffectProperties<CQGlassTileFilter, IQMVGlassTile>,
                                                     &IID_IQMVGlassTile>,
                          public CQDAVCmnImp {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQGlassTileFilter(IUnknown* outer, HRESULT* phr);
    ~CQGlassTileFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQMVGlassTile, beyond the common properties.
    HRESULT get_TileWidth(LONG* value) override { return GetLong(m_tileWidth, value); }
    HRESULT put_TileWidth(LONG value) override { return PutClamped(m_tileWidth, value, kMinTile, kMaxTile); }
    HRESULT get_TileHeight(LONG* value) override { return GetLong(m_tileHeight, value); }
    HRESULT put_TileHeight(LONG value) override { return PutClamped(m_tileHeight, value, kMinTile, kMaxTile); }
    HRESULT get_Refraction(LONG* value) override { return GetLong(m_refraction, value); }
    HRESULT put_Refraction(LONG value) override
    {
        return PutClamped(m_refraction, value, kMinRefraction, kMaxRefraction);
    }

    HRESULT Serialize(CQWArchive& archive) override;
    HRESULT StartStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

    static constexpr LONG kMinTile = 2, kMaxTile = 50;
    static constexpr LONG kMinRefraction = 2, kMaxRefraction = 10;

protected:
    const char* DisplayName() const override { return "QUIL Video EFX Glass Tile Filter"; }
    const CLSID* PropertyPages(ULONG* count) const override;

private:
    // Applies the tile walks to the w x h region whose first pixel is
    // column `left` of row `firstRow` (rows as the frame addresses them).
    // False when the walk buffers cannot be had.
    bool Render(const FrameBuffers& frame, LONG firstRow, LONG left, LONG w, LONG h);

    // Parameter block after the common fields, in declaration order.
    std::atomic<LONG> m_tileHeight{20};
    std::atomic<LONG> m_tileWidth{20};
    std::atomic<LONG> m_refraction{2};

    // Per-stream walk buffers, touched only by the streaming thread.
    std::vector<LONG> m_columnOffsets;  // source byte offset within the region row
    std::vector<LONG> m_sourceRows;     // source row within the region
};
