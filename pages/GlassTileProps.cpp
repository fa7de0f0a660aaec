#include "pages/GlassTileProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
enum Value : size_t { kTileHeight = 4, kTileWidth, kRefraction };

// The value order of reads and reverts.
constexpr size_t kWidthFirst[] = {kValueLeft, kValueTop,   kValueRight, kValueBottom,
                                  kTileWidth, kTileHeight, kRefraction};

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(171)};
constexpr SliderControl kSliders[] = {
    {167, kTileWidth, 170, 2, 50, 1},
    {168, kTileHeight, 169, 2, 50, 1},
    {179, kRefraction, 180, 2, 10, 1},
};
const PageDescription kDescription = DescribeRecordPage<CQGlassTileProps>(
    IDD_GLASSTILE_PAGE, IDS_GLASSTILE_TITLE, "QUIL Video EFX Glass Tile Filter", kChecks, {}, kSliders);
}  // namespace

CUnknown* CQGlassTileProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQGlassTileProps>(outer, phr);
}

CQGlassTileProps::CQGlassTileProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}

HRESULT CQGlassTileProps::OnApplyChanges()
{
    m_bApplying = true;
    HRESULT hr = CQEffectPage::OnApplyChanges();
    m_bApplying = false;
    return hr;
}

void CQGlassTileProps::ReadRecord(PageRecord& record)
{
    for (size_t i = 0; i < record.flags.size(); ++i) GetFlag(i, &record.flags[i]);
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
