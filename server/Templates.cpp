/*
 * Builds the module's class table at compile time, three entries per effect. The ids, names and
 * setup data live in constexpr arrays of their own because the table holds pointers into them, so
 * they need static storage. The arrays share one index, the effect's place in the descriptions,
 * and a static_assert stops the build when the class rows fall out of step with it.
 */
#include "server/Templates.h"

#include <array>
#include <iterator>

#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Dizzy.h"
#include "effects/GlassTile.h"
#include "effects/Lens.h"
#include "effects/Maze.h"
#include "effects/Rain.h"
#include "frame/ModuleIds.h"
#include "pages/About.h"
#include "pages/AgingProps.h"
#include "pages/BumpMapProps.h"
#include "pages/DizzyProps.h"
#include "pages/GlassTileProps.h"
#include "pages/LensProps.h"
#include "pages/MazeProps.h"
#include "pages/RainProps.h"

namespace {
// Each effect's classes, one row per effect in the descriptions' order.
struct EffectClasses {
    const kaleidos_desc::Effect* effect;
    LPFNNewCOMObject filter;
    LPFNNewCOMObject page;
};
// Taking the address of the filter's own description ties the row to an effect, which lets the
// order be checked by pointer.
template <class Filter, class Page>
constexpr EffectClasses Classes()
{
    return {&Filter::kDesc, Filter::CreateInstance, Page::CreateInstance};
}
constexpr EffectClasses kClasses[] = {
    Classes<CQAgingFilter, CQAgingProps>(), Classes<CQRainFilter, CQRainProps>(),
    Classes<CQDizzyFilter, CQDizzyProps>(), Classes<CQGlassTileFilter, CQGlassTileProps>(),
    Classes<CQLensFilter, CQLensProps>(),   Classes<CQMazeFilter, CQMazeProps>(),
    Classes<CQBumpMapFilter, CQBumpMapProps>(),
};
constexpr size_t kCount = kaleidos_desc::kEffectCount;

constexpr bool ClassesFollowTheDescriptions()
{
    // The sizes are compared first so that the loop cannot index past a shorter class list.
    if (std::size(kClasses) != kCount) return false;
    for (size_t k = 0; k < kCount; ++k)
        if (kClasses[k].effect != kaleidos_desc::kEffects[k]) return false;
    return true;
}
static_assert(ClassesFollowTheDescriptions(), "one row of classes per description, in the same order");

// A template's display name: the filter's name with a prefix or suffix.
struct WideName {
    // The zero fill supplies the terminating null, so a name may have at most 95 characters.
    // Writing past the array inside the constexpr names below stops the build.
    char16_t text[96] = {};
};
constexpr WideName Widen(const char* prefix, const char* name, const char* suffix)
{
    WideName w;
    size_t n = 0;
    for (const char* part : {prefix, name, suffix})
        for (const char* c = part; *c; ++c) w.text[n++] = static_cast<char16_t>(*c);
    return w;
}
struct Names {
    WideName filter, page, about;
};
constexpr auto kNames = [] {
    std::array<Names, kCount> out{};
    for (size_t k = 0; k < kCount; ++k) {
        const char* name = kaleidos_desc::kEffects[k]->displayName;
        out[k] = {Widen("", name, ""), Widen("", name, " Property Page"), Widen("About ", name, "")};
    }
    return out;
}();
// The column order is filter, page, About; the setup data and the template table index it as 0, 1
// and 2.
constexpr auto kIds = [] {
    std::array<std::array<CLSID, 3>, kCount> out{};
    for (size_t k = 0; k < kCount; ++k) {
        const kaleidos_desc::Effect& e = *kaleidos_desc::kEffects[k];
        out[k] = {e.Clsid(), e.PageClsid(), e.AboutClsid()};
    }
    return out;
}();

const AMOVIESETUP_MEDIATYPE kVideoAny{&MEDIATYPE_Video, &GUID_NULL};
}  // namespace

// The second flag marks the output pin, and each pin names the other as its counterpart. The
// GUID_NULL subtype stands for any video format.
const AMOVIESETUP_PIN g_FilterPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kVideoAny},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kVideoAny},
};

namespace {
constexpr auto kSetup = [] {
    std::array<AMOVIESETUP_FILTER, kCount> out{};
    for (size_t k = 0; k < kCount; ++k) out[k] = {&kIds[k][0], kNames[k].filter.text, kFilterMerit, 2, g_FilterPins};
    return out;
}();
}  // namespace

// constinit guarantees that the table is complete before any run-time initialisation, which
// matters because ModuleEntry's constructor walks it while the module loads. Effect k fills
// entries 3k to 3k + 2: Dizzy, with k = 2, has its filter at 6, its page at 7 and its About page
// at 8.
constinit const std::array<CFactoryTemplate, kTemplateCount> g_Templates = [] {
    std::array<CFactoryTemplate, kTemplateCount> out{};
    for (size_t k = 0; k < kCount; ++k) {
        out[3 * k] = {kNames[k].filter.text, &kIds[k][0], kClasses[k].filter, nullptr, &kSetup[k]};
        out[3 * k + 1] = {kNames[k].page.text, &kIds[k][1], kClasses[k].page, nullptr, nullptr};
        out[3 * k + 2] = {kNames[k].about.text, &kIds[k][2], CAboutProperties::CreateInstance, nullptr, nullptr};
    }
    return out;
}();

const int g_cTemplates = kTemplateCount;
