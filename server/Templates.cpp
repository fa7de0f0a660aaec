#include "server/Templates.h"

#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Descriptions.h"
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
// The table's order is the descriptions' order, and the ids follow it.
constexpr bool TableMatchesDescriptions()
{
    constexpr const CLSID* filters[] = {&CLSID_QMVAging, &CLSID_QMVRain, &CLSID_QMVDizzy, &CLSID_QMVGlassTile,
                                        &CLSID_QMVLens,  &CLSID_QMVMaze, &CLSID_QMVBumpMap};
    for (size_t k = 0; k < std::size(filters); ++k)
        if (kaleidos_desc::kEffects[k]->Clsid() != *filters[k] || kaleidos_desc::kEffects[k]->idBlock != k) return false;
    return kaleidos_desc::kEffectCount == std::size(filters);
}
static_assert(TableMatchesDescriptions());

const AMOVIESETUP_MEDIATYPE kVideoAny{&MEDIATYPE_Video, &GUID_NULL};
}  // namespace

const AMOVIESETUP_PIN g_FilterPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kVideoAny},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kVideoAny},
};

namespace {
#define KALEIDOS_FILTER_SETUP(var, clsid, name) \
    const AMOVIESETUP_FILTER var{&clsid, name, kFilterMerit, 2, g_FilterPins};
KALEIDOS_FILTER_SETUP(kAgingSetup, CLSID_QMVAging, u"QUIL Video EFX Aging Filter")
KALEIDOS_FILTER_SETUP(kRainSetup, CLSID_QMVRain, u"QUIL Video EFX Rain Filter")
KALEIDOS_FILTER_SETUP(kDizzySetup, CLSID_QMVDizzy, u"QUIL Video EFX Dizzy Filter")
KALEIDOS_FILTER_SETUP(kGlassTileSetup, CLSID_QMVGlassTile, u"QUIL Video EFX Glass Tile Filter")
KALEIDOS_FILTER_SETUP(kLensSetup, CLSID_QMVLens, u"QUIL Video EFX Lens Filter")
KALEIDOS_FILTER_SETUP(kMazeSetup, CLSID_QMVMaze, u"QUIL Video EFX Maze Filter")
KALEIDOS_FILTER_SETUP(kBumpMapSetup, CLSID_QMVBumpMap, u"QUIL Video EFX BumpMap Filter")
#undef KALEIDOS_FILTER_SETUP
}  // namespace

const CFactoryTemplate g_Templates[kTemplateCount] = {
    {u"QUIL Video EFX Aging Filter", &CLSID_QMVAging, CQAgingFilter::CreateInstance, nullptr, &kAgingSetup},
    {u"QUIL Video EFX Aging Filter Property Page", &CLSID_QMVAgingPropertyPage, CQAgingProps::CreateInstance, nullptr,
     nullptr},
    {u"About QUIL Video EFX Aging Filter", &CLSID_QMVAgingAbout, CAboutProperties::CreateInstance, nullptr, nullptr},

    {u"QUIL Video EFX Rain Filter", &CLSID_QMVRain, CQRainFilter::CreateInstance, nullptr, &kRainSetup},
    {u"QUIL Video EFX Rain Filter Property Page", &CLSID_QMVRainPropertyPage, CQRainProps::CreateInstance, nullptr,
     nullptr},
    {u"About QUIL Video EFX Rain Filter", &CLSID_QMVRainAbout, CAboutProperties::CreateInstance, nullptr, nullptr},

    {u"QUIL Video EFX Dizzy Filter", &CLSID_QMVDizzy, CQDizzyFilter::CreateInstance, nullptr, &kDizzySetup},
    {u"QUIL Video EFX Dizzy Filter Property Page", &CLSID_QMVDizzyPropertyPage, CQDizzyProps::CreateInstance, nullptr,
     nullptr},
    {u"About QUIL Video EFX Dizzy Filter", &CLSID_QMVDizzyAbout, CAboutProperties::CreateInstance, nullptr, nullptr},

    {u"QUIL Video EFX Glass Tile Filter", &CLSID_QMVGlassTile, CQGlassTileFilter::CreateInstance, nullptr,
     &kGlassTileSetup},
    {u"QUIL Video EFX Glass Tile Filter Property Page", &CLSID_QMVGlassTilePropertyPage, CQGlassTileProps::CreateInstance, nullptr,
     nullptr},
    {u"About QUIL Video EFX Glass Tile Filter", &CLSID_QMVGlassTileAbout, CAboutProperties::CreateInstance, nullptr, nullptr},

    {u"QUIL Video EFX Lens Filter", &CLSID_QMVLens, CQLensFilter::CreateInstance, nullptr, &kLensSetup},
    {u"QUIL Video EFX Lens Filter Property Page", &CLSID_QMVLensPropertyPage, CQLensProps::CreateInstance, nullptr,
     nullptr},
    {u"About QUIL Video EFX Lens Filter", &CLSID_QMVLensAbout, CAboutProperties::CreateInstance, nullptr, nullptr},

    {u"QUIL Video EFX Maze Filter", &CLSID_QMVMaze, CQMazeFilter::CreateInstance, nullptr, &kMazeSetup},
    {u"QUIL Video EFX Maze Filter Property Page", &CLSID_QMVMazePropertyPage, CQMazeProps::CreateInstance, nullptr,
     nullptr},
    {u"About QUIL Video EFX Maze Filter", &CLSID_QMVMazeAbout, CAboutProperties::CreateInstance, nullptr, nullptr},

    {u"QUIL Video EFX BumpMap Filter", &CLSID_QMVBumpMap, CQBumpMapFilter::CreateInstance, nullptr, &kBumpMapSetup},
    {u"QUIL Video EFX BumpMap Filter Property Page", &CLSID_QMVBumpMapPropertyPage, CQBumpMapProps::CreateInstance, nullptr,
     nullptr},
    {u"About QUIL Video EFX BumpMap Filter", &CLSID_QMVBumpMapAbout, CAboutProperties::CreateInstance, nullptr, nullptr},
};

const int g_cTemplates = kTemplateCount;
