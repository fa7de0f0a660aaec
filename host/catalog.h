// The effects as the command names them, taken from their descriptions, and
// how their filters are obtained: from the module's class objects, like any host.
#pragma once
#include <string>
#include <vector>

#include "effects/EffectDescription.h"
#include "platform/com/comptr.h"
#include "platform/media/interfaces.h"

namespace kaleidos_host {

struct EffectInfo {
    const char* name;     // command-line and file name: "bumpmap"
    const char* title;    // shown to people: "Bump Map"
    CLSID clsid;
    IID iid;              // the effect's automation interface
    const kaleidos_desc::Effect* desc;
};

// The effects in the order of their names.

const std::vector<EffectInfo>& Effects();
// The effect `name` matches without regard to case, spaces and underscores;
// throws a usage error naming the closest ones.
const EffectInfo& FindEffect(const std::string& name);

// A new filter of `effect`, asked for `riid`, from the registered module or
// else the command's own. Throws HostError on failure.
void CreateFilter(const EffectInfo& effect, REFIID riid, void** ppv);

// The module file: the registered one is CoCreateInstance's business; this is
// the one built or installed with the command, used when none is registered.
const std::string& ModulePath();
// Calls DllRegisterServer or DllUnregisterServer of that module; throws on failure.
void CallModuleEntry(const char* name);

template <class T>
ComPtr<T> CreateFilterAs(const EffectInfo& effect, REFIID riid)
{
    ComPtr<T> p;
    CreateFilter(effect, riid, p.AsVoid());
    return p;
}

}  // namespace kaleidos_host
