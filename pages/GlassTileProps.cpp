/*
 * Sets up the Glass Tile page and controls the order in which tile width and height reach the
 * filter. Reads and ordinary writes go through kWidthFirst, while OnApplyChanges raises
 * m_bApplying so that WriteRecord falls back to the base class's record order.
 */
#include "pages/GlassTileProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
namespace row = kaleidos_desc::glasstile;
constexpr const kaleidos_desc::Effect& kEffect = kaleidos_desc::kGlassTile;

// The value order of reads and reverts: TileWidth before TileHeight, where
// the record (and so apply) has TileHeight first.
constexpr size_t kWidthFirst[] = {kValueLeft,
                                  kValueTop,
                                  kValueRight,
                                  kValueBottom,
                                  RecordIndex(kEffect, row::TileWidth),
                                  RecordIndex(kEffect, row::TileHeight),
                                  RecordIndex(kEffect, row::Refraction)};

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(171)};
constexpr SliderControl kSliders[] = {
    Slider(kEffect, row::TileWidth, 167, 170, 1),
    Slider(kEffect, row::TileHeight, 168, 169, 1),
    Slider(kEffect, row::Refraction, 179, 180, 1),
};
const PageDescription kDescription = DescribeRecordPage<CQGlassTileProps>(kEffect, kChecks, {}, kSliders);
}  // namespace

CUnknown* CQGlassTileProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQGlassTileProps>(outer, phr);
}

CQGlassTileProps::CQGlassTileProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}

HRESULT CQGlassTileProps::OnApplyChanges()
{
    // Marks the writes made inside the base call as an apply; it is cleared again whether or not
    // that call succeeds.
    m_bApplying = true;
    HRESULT hr = CQEffectPage::OnApplyChanges();
    m_bApplying = false;
    return hr;
}

void CQGlassTileProps::ReadRecord(PageRecord& record)
{
    for (size_t i = 0; i < record.flags.size(); ++i) GetFlag(i, &record.flags[i]);
    // Values sit at their record index whatever the visiting order: with height at 4 and width at
    // 5, the indexes run 0, 1, 2, 3, 5, 4, 6. A value added to the record must be added to
    // kWidthFirst too.
    for (size_t i : kWidthFirst) GetValue(i, &record.values[i]);
}

void CQGlassTileProps::WriteRecord(const PageRecord& record)
{
    if (m_bApplying) {
        CQEffectPage::WriteRecord(record);
        return;
    }
    for (size_t i = 0; i < record.flags.size(); ++i) PutFlag(i, record.flags[i]);
    for (size_t i : kWidthFirst) PutValue(i, record.values[i]);
}
