/*
 * Turns the effect descriptions into the public effect list, once, and answers name lookups from
 * it. The list keeps the order of kEffects, and DescriptionOf depends on that to get from a public
 * entry back to its description by position. Module loading and object creation are passed on to
 * the kaleidos_sdk functions.
 */
#include "sdk/src/catalog.h"

#include "platform/com/guid.h"
#include "sdk/src/module.h"

namespace kaleidos {

namespace {

ParamKind KindOf(kaleidos_desc::Kind k)
{
    switch (k) {
        case kaleidos_desc::Kind::Flag: return ParamKind::Flag;
        case kaleidos_desc::Kind::Integer: return ParamKind::Integer;
        case kaleidos_desc::Kind::Enumeration: return ParamKind::Enumeration;
        case kaleidos_desc::Kind::Color: return ParamKind::Color;
    }
    // Reached only by a value that matches none of the cases above.
    return ParamKind::Integer;
}

ParamInfo ParamOf(const kaleidos_desc::Param& row)
{
    ParamInfo p;
    p.name = row.name;
    p.dispid = row.dispid;
    p.key = row.key;
    p.kind = KindOf(row.kind);
    p.defaultValue = row.defaultValue;
    // Flags take 0 and 1; the other unclamped kinds take any 32-bit value.
    const bool flag = row.kind == kaleidos_desc::Kind::Flag;
    p.minimum = row.clamped || flag ? row.minimum : INT32_MIN;
    p.maximum = row.clamped || flag ? row.maximum : INT32_MAX;
    p.clamped = row.clamped;
    p.frameDependent = row.FrameDependent();
    for (const kaleidos_desc::EnumValue& v : row.values) p.values.push_back({v.name, v.value});
    // An enumeration's range comes from its values and replaces the one set above. The values need
    // not be sorted: 2, 0, 5 would give 0 to 5.
    if (!p.values.empty()) {
        p.minimum = p.values.front().value;
        p.maximum = p.values.front().value;
        for (const EnumValue& v : p.values) {
            p.minimum = std::min(p.minimum, v.value);
            p.maximum = std::max(p.maximum, v.value);
        }
    }
    // The type name may be null, which a std::string must not be assigned from.
    if (row.typeName) p.enumName = row.typeName;
    p.help = row.help;
    return p;
}

EffectInfo EffectOf(const kaleidos_desc::Effect& e)
{
    EffectInfo info;
    info.name = e.name;
    info.title = e.title;
    info.displayName = e.displayName;
    info.settingsKey = e.settingsKey;
    info.clsid = GuidToString(e.Clsid());
    info.minWidth = e.minWidth;
    info.minHeight = e.minHeight;
    info.summary = e.summary;
    info.keepsHistory = e.keepsHistory;
    for (const kaleidos_desc::Param& row : e.params) info.params.push_back(ParamOf(row));
    return info;
}

}  // namespace

const std::vector<EffectInfo>& effects()
{
    // Built on the first call, under the language's guard for static locals, and constant
    // afterwards. References that findEffect returns into it therefore stay valid until the
    // program's statics are destroyed.
    static const std::vector<EffectInfo> all = [] {
        std::vector<EffectInfo> v;
        for (const kaleidos_desc::Effect* e : kaleidos_desc::kEffects) v.push_back(EffectOf(*e));
        return v;
    }();
    return all;
}

const EffectInfo& findEffect(std::string_view name)
{
    const std::string folded = foldName(name);
    std::vector<std::string> names;
    for (const EffectInfo& e : effects()) {
        // Folding removes the hyphens of a class id but leaves its braces, so the last test adds
        // them for an id typed without.
        if (folded == foldName(e.name) || folded == foldName(e.title) || folded == foldName(e.clsid) ||
            "{" + folded + "}" == foldName(e.clsid))
            return e;
        names.push_back(e.name);
    }
    const std::string near = closestNames(name, names);
    std::string all;
    for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
    throw Error("unknown effect \"" + std::string(name) + "\"" +
                (near.empty() ? "; the effects are " + all : "; did you mean " + near + "?"));
}

std::string modulePath(const std::string& path) { return kaleidos_sdk::ResolveModulePath(path); }
void registerModule(const std::string& path) { kaleidos_sdk::CallModuleEntry(path, "DllRegisterServer"); }
void unregisterModule(const std::string& path) { kaleidos_sdk::CallModuleEntry(path, "DllUnregisterServer"); }

void* createModuleObject(const std::string& clsid, const std::string& path)
{
    const std::optional<GUID> id = GuidFromString(clsid);
    // Malformed text is refused here, before an object is requested.
    if (!id) throw Error("\"" + clsid + "\" is not a class id");
    void* object = nullptr;
    kaleidos_sdk::CreateObject(*id, IID_IUnknown, &object, path, "an object of class " + clsid);
    return object;
}

}  // namespace kaleidos

namespace kaleidos_sdk {

// The argument must be the element inside effects() itself, not a copy, because its index is
// worked out from its address. The third element gives index 2 and so kEffects[2].
const kaleidos_desc::Effect& DescriptionOf(const EffectInfo& info)
{
    const std::vector<EffectInfo>& all = effects();
    const auto index = static_cast<size_t>(&info - all.data());
    if (index >= all.size()) throw Error("the effect " + info.name + " is not one of the module's");
    return *kaleidos_desc::kEffects[index];
}

// Returns a copy of p, with its range recalculated for the given size only if the row is
// frame-dependent. The row must be the one p was built from; nothing here checks that they match.
ParamInfo ParamAt(const ParamInfo& p, const kaleidos_desc::Param& row, int32_t width, int32_t height)
{
    ParamInfo at = p;
    if (row.FrameDependent()) {
        const kaleidos_desc::Range r = kaleidos_desc::RangeAt(row, width, height);
        at.minimum = r.minimum;
        at.maximum = r.maximum;
    }
    return at;
}

}  // namespace kaleidos_sdk
