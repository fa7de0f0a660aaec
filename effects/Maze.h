// The Maze filter: the picture broken into a fan of angular sectors around
// its centre, each pixel blended with one displaced along its sector.
#pragma once
#include <vector>

#include "effects/IQMVMaze.h"
#include "frame/CommonImpl.h"
#include "frame/EffectFilter.h"
#include "frame/FilterDispatch.h"
#include "frame/ModuleIds.h"

class CQMazeFilter : public CQEFXCommon,
                     public CFilterDispatchImpl<CQEffectProperties<CQMazeFilter, IQMVMaze>, &IID_IQMVMaze>,
                     public CQDAVCmnImp {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQMazeFilter(IUnknown* outer, HRESULT* phr);
    ~CQMazeFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQMVMaze, beyond the common properties.
    HRESULT get_Divisions(LONG* value) override { return GetLong(m_divisions, value); }
    HRESULT put_Divisions(LONG value) override { return PutClamped(m_divisions, value, kMinDivisions, kMaxDivisions); }
    HRESULT get_CenterBreak(VARIANT_BOOL* value) override { return GetFlag(m_centerBreak, value); }
    HRESULT put_CenterBreak(VARIANT_BOOL value) override { return PutFlag(m_centerBreak, value); }

    HRESULT Serialize(CQWArchive& archive) override;
    HRESULT StartStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

    static constexpr LONG kMinDivisions = 0, kMaxDivisions = 64;

protected:
    const char* DisplayName() const override { return "QUIL Video EFX Maze Filter"; }
    const CLSID* PropertyPages(ULONG* count) const override;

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
    std::atomic<LONG> m_centerBreak{1};
    std::atomic<LONG> m_divisions{8};

    // The per-pixel map, touched only by the streaming thread; it depends only
    // on the region size and the parameters, so frames reuse it.
    std::vector<Tap> m_map;
    bool m_mapValid = false;
    LONG m_mapWidth = 0, m_mapHeight = 0, m_mapDivisions = 0;
    bool m_mapCenterBreak = false;
};
