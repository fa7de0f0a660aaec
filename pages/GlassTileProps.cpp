#include "pages/GlassTileProps.h"

#include "pages/EffectPages.h"
#include "resources/EffectPageDialogs.h"

namespace {
using I = IQMVGlassTile;
enum Value : size_t { kTileHeight = 4, kTileWidth, kRefraction };

constexpr FlagAccessor<I> kFlags[] = {KALEIDOS_COMMON_FLAGS(I)};
constexpr ValueAccessor<I> kValues[] = {
    KALEIDOS_COMMON_VALUES(I),
    {&I::get_TileHeight, &I::put_TileHeight},
    {&I::get_TileWidth, &I::put_TileWidth},
    {&I::get_Refraction, &I::put_Refraction},
};
// The value order of reads and reverts.
constexpr size_t kWidthFirst[] = {kValueLeft, kValueTop, kValueRight, kValueBottom, kTileWidth, kTileHeight, kRefraction};
static_assert(std::size(kWidthFirst) == std::size(kValues));

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(171)};
constexpr SliderControl kSliders[] = {
    {167, kTileWidth, 170, 2, 50, 1},
    {168, kTileHeight, 169, 2, 50, 1},
    {179, kRefraction, 180, 2, 10, 1},
};
const PageDescription kDescription{IDD_GLASSTILE_PAGE, IDS_GLASSTILE_TITLE, "QUIL Video EFX Glass Tile Filter",
                                   std::size(kFlags), std::size(kValues), kChecks, {}, kSliders};
}  // namespace

CUnknown* CQGlassTileProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQGlassTileProps>(outer, phr);
}

CQGlassTileProps::CQGlassTileProps(IUnknown* outer, HRESULT* phr)
    : CQEffectPage(outer, phr, kDescription, kFlags, kValues)
{
}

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
