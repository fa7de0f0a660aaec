// The Glass Tile filter's property page: tile width, tile height and
// refraction.
#pragma once
#include "effects/IQMVGlassTile.h"
#include "frame/ModuleIds.h"
#include "pages/EffectPages.h"
#include "pages/GlassTileRecord.h"

class CQGlassTileProps final : public CQRecordPage<IQMVGlassTile, &IID_IQMVGlassTile, GlassTilePageSettings> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQGlassTileProps(IUnknown* outer, HRESULT* phr);

    HRESULT OnApplyChanges() override;

protected:
    // Connection and activation reads and the revert take TileWidth before
    // TileHeight; apply writes the record order, TileHeight first.
    void ReadRecord(PageRecord& record) override;
    void WriteRecord(const PageRecord& record) override;

private:
    bool m_bApplying = false;
};
