#include "host/catalog.h"

#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Dizzy.h"
#include "effects/GlassTile.h"
#include "effects/Lens.h"
#include "effects/Maze.h"
#include "effects/Rain.h"
#include "frame/ModuleIds.h"
#include "host/errors.h"
#include "host/names.h"

namespace kaleidos_host {

const std::vector<EffectInfo>& Effects()
{
    static const std::vector<EffectInfo> effects = {
        {"aging", "Aging", CLSID_QMVAging, IID_IQMVAging},
        {"bumpmap", "Bump Map", CLSID_QMVBumpMap, IID_IQMVBumpMap},
        {"dizzy", "Dizzy", CLSID_QMVDizzy, IID_IQMVDizzy},
        {"glasstile", "Glass Tile", CLSID_QMVGlassTile, IID_IQMVGlassTile},
        {"lens", "Lens", CLSID_QMVLens, IID_IQMVLens},
        {"maze", "Maze", CLSID_QMVMaze, IID_IQMVMaze},
        {"rain", "Rain", CLSID_QMVRain, IID_IQMVRain},
    };
    return effects;
}

const EffectInfo& FindEffect(const std::string& name)
{
    std::vector<std::string> names;
    for (const EffectInfo& e : Effects()) names.push_back(e.name);
    const int found = MatchName(name, names);
    if (found < 0)
        throw HostError(kExitUsage, "unknown effect \"" + name + "\"; did you mean " + Closest(name, names) + "?");
    return Effects()[static_cast<size_t>(found)];
}

namespace {
using CreateFn = CUnknown* (*)(IUnknown*, HRESULT*);

CreateFn Creator(REFCLSID clsid)
{
    if (clsid == CLSID_QMVAging) return &CQAgingFilter::CreateInstance;
    if (clsid == CLSID_QMVBumpMap) return &CQBumpMapFilter::CreateInstance;
    if (clsid == CLSID_QMVDizzy) return &CQDizzyFilter::CreateInstance;
    if (clsid == CLSID_QMVGlassTile) return &CQGlassTileFilter::CreateInstance;
    if (clsid == CLSID_QMVLens) return &CQLensFilter::CreateInstance;
    if (clsid == CLSID_QMVMaze) return &CQMazeFilter::CreateInstance;
    if (clsid == CLSID_QMVRain) return &CQRainFilter::CreateInstance;
    return nullptr;
}
}  // namespace

void CreateFilter(const EffectInfo& effect, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    CreateFn create = Creator(effect.clsid);
    HRESULT hr = S_OK;
    CUnknown* object = create ? create(nullptr, &hr) : nullptr;
    if (!object || FAILED(hr)) {
        delete object;
        throw HostError(kExitModule, std::string("cannot create the ") + effect.title + " filter");
    }
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    if (FAILED(hr)) throw HostError(kExitModule, std::string("the ") + effect.title + " filter lacks an interface the command needs");
}

}  // namespace kaleidos_host
