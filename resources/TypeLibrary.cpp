/*
 * Describes the library's COM interfaces, enumerations and classes as data, and registers that
 * data as the type library of this module. Effect properties are joined from two sources: the
 * accessors come from the C++ interfaces, and the names, DISPIDs and help strings from the effect
 * descriptions. The common interfaces have no such rows and are written out by hand. The pieces
 * are assembled once, on first use, and the same object is handed out from then on. Registration
 * and removal both identify the library by the module's file path.
 */
#include "resources/TypeLibrary.h"

#include <climits>
#include <mutex>

#include "effects/Descriptions.h"
#include "effects/IQMVAging.h"
#include "effects/IQMVBumpMap.h"
#include "effects/IQMVDizzy.h"
#include "effects/IQMVGlassTile.h"
#include "effects/IQMVLens.h"
#include "effects/IQMVMaze.h"
#include "effects/IQMVRain.h"
#include "frame/IQMMCommon.h"
#include "frame/ModuleHandle.h"

namespace {
using Members = std::vector<MemberDesc>;
using kaleidos_desc::Effect;

// The members of one effect interface: each property's accessors bound to
// its row of the effect's description, which gives the DISPID, the help
// string and the enumeration type. Members come out in row order, which is
// DISPID order. A name without a row is left out (the table test reports it).
template <class I>
class EffectMembers {
public:
    explicit EffectMembers(const Effect& effect) : m_effect(effect), m_rows(effect.params.size())
    {
        Bind<&I::get_Enabled, &I::put_Enabled>("Enabled");
        Bind<&I::get_Left, &I::put_Left>("Left");
        Bind<&I::get_Top, &I::put_Top>("Top");
        Bind<&I::get_Right, &I::put_Right>("Right");
        Bind<&I::get_Bottom, &I::put_Bottom>("Bottom");
        Bind<&I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled>("EffectAreaEnabled");
    }

    // Adds the getter and setter of one property and returns the object, so calls can be chained.
    // The accessors are template arguments, which lets PropGet and PropPut work from their exact
    // signatures.
    template <auto Get, auto Put>
    EffectMembers& Bind(const char* name)
    {
        const int row = m_effect.IndexOf(name);
        if (row < 0) return *this;
        const kaleidos_desc::Param& p = m_effect.params[static_cast<size_t>(row)];
        Members& pair = m_rows[static_cast<size_t>(row)];
        // The pair goes into the slot of its row, so the order of Bind calls has no effect on the
        // result, and binding a name twice replaces the first pair. Both accessors carry the same
        // DISPID, as COM expects; the kind of call tells them apart.
        pair = {PropGet<Get>(p.name, p.dispid, p.help), PropPut<Put>(p.name, p.dispid, p.help)};
        // A row without an enumeration type has a null typeName, which is turned into an empty
        // string here. Otherwise the name is the one EnumerationOf publishes for that row.
        for (MemberDesc& m : pair) m.typeName = p.typeName ? p.typeName : "";
        return *this;
    }

    // Flattens the slots in row order, getter before setter. Slots that were never bound add
    // nothing. The members are moved out, so this must be the last call on the builder.
    Members Take()
    {
        Members out;
        for (Members& pair : m_rows)
            for (MemberDesc& m : pair) out.push_back(std::move(m));
        return out;
    }

private:
    // Held by reference, so the description has to outlive the builder. The builders below are
    // temporaries over namespace-level descriptions.
    const Effect& m_effect;
    // Indexed like the description's params; an entry holds either nothing or a getter and setter
    // pair.
    std::vector<Members> m_rows;
};

// Stringizing keeps each member's name and its C++ accessors in step.
#define KALEIDOS_PROPERTY(I, Name) Bind<&I::get_##Name, &I::put_##Name>(#Name)

// Lists just the properties that Aging adds to the six common ones. The sequence here is free:
// DustColorType is bound after the pits properties, yet comes out at its row's place.
Members AgingMembers()
{
    using I = IQMVAging;
    return EffectMembers<I>(kaleidos_desc::kAging)
        .KALEIDOS_PROPERTY(I, MovieColors)
        .KALEIDOS_PROPERTY(I, EnableMovieColors)
        .KALEIDOS_PROPERTY(I, EnableScratches)
        .KALEIDOS_PROPERTY(I, MaximumScratches)
        .KALEIDOS_PROPERTY(I, ScratchHeight)
        .KALEIDOS_PROPERTY(I, EnableDust)
        .KALEIDOS_PROPERTY(I, RandomDust)
        .KALEIDOS_PROPERTY(I, RandomDustDensity)
        .KALEIDOS_PROPERTY(I, DustDensity)
        .KALEIDOS_PROPERTY(I, AlwaysAddDust)
        .KALEIDOS_PROPERTY(I, DustColor)
        .KALEIDOS_PROPERTY(I, EnablePits)
        .KALEIDOS_PROPERTY(I, RandomPits)
        .KALEIDOS_PROPERTY(I, RandomPitsDensity)
        .KALEIDOS_PROPERTY(I, PitsDensity)
        .KALEIDOS_PROPERTY(I, AlwaysAddPits)
        .KALEIDOS_PROPERTY(I, DustColorType)
        .KALEIDOS_PROPERTY(I, PitsColorType)
        .KALEIDOS_PROPERTY(I, PitsColor)
        .Take();
}

// With the six common properties this binds nine names, which gives 18 members when each has a
// row.
Members RainMembers()
{
    using I = IQMVRain;
    return EffectMembers<I>(kaleidos_desc::kRain)
        .KALEIDOS_PROPERTY(I, WaveSpeed)
        .KALEIDOS_PROPERTY(I, Density)
        .KALEIDOS_PROPERTY(I, RandomRain)
        .Take();
}

Members DizzyMembers()
{
    using I = IQMVDizzy;
    return EffectMembers<I>(kaleidos_desc::kDizzy).KALEIDOS_PROPERTY(I, ZoomLevel).KALEIDOS_PROPERTY(I, RotationSpeed).Take();
}

Members GlassTileMembers()
{
    using I = IQMVGlassTile;
    return EffectMembers<I>(kaleidos_desc::kGlassTile)
        .KALEIDOS_PROPERTY(I, TileWidth)
        .KALEIDOS_PROPERTY(I, TileHeight)
        .KALEIDOS_PROPERTY(I, Refraction)
        .Take();
}

Members LensMembers()
{
    using I = IQMVLens;
    return EffectMembers<I>(kaleidos_desc::kLens)
        .KALEIDOS_PROPERTY(I, Refraction)
        .KALEIDOS_PROPERTY(I, KeepOriginalSurroundings)
        .Take();
}

// CenterBreak is one property although the page offers two radio buttons for it.
Members MazeMembers()
{
    using I = IQMVMaze;
    return EffectMembers<I>(kaleidos_desc::kMaze).KALEIDOS_PROPERTY(I, Divisions).KALEIDOS_PROPERTY(I, CenterBreak).Take();
}

// The one effect interface here that has a method besides its properties, so the result of Take()
// is kept and extended before it is returned.
Members BumpMapMembers()
{
    using I = IQMVBumpMap;
    Members m = EffectMembers<I>(kaleidos_desc::kBumpMap)
                    .KALEIDOS_PROPERTY(I, LightAngle)
                    .KALEIDOS_PROPERTY(I, Elevation)
                    .KALEIDOS_PROPERTY(I, Depth)
                    .KALEIDOS_PROPERTY(I, XOffset)
                    .KALEIDOS_PROPERTY(I, YOffset)
                    .KALEIDOS_PROPERTY(I, Ambient)
                    .KALEIDOS_PROPERTY(I, UseBuffer)
                    .KALEIDOS_PROPERTY(I, Invert)
                    .Take();
    // Methods have no description row, so the name, DISPID and help text are given by hand. The
    // number 15 must stay unused by the rows, and the parameter names must follow the order of the
    // C++ signature.
    m.push_back(Method<&IQMVBumpMap::SetMapBuffer>("SetMapBuffer", 15, "method SetMapBuffer",
                                                   {"pBuffer", "lWidth", "lHeight"}));
    return m;
}
#undef KALEIDOS_PROPERTY

// Lists DISPIDs 1 to 28 in order. Clients may have these numbers compiled in, so an existing one
// must not be reassigned; new members belong after the last number in use, which CommonMembers
// carries on to 31.
Members Common1Members()
{
    using I = IQMMCommon1;
    // Name of the index argument for the getters that take a pin. Getters without it, such as
    // FilterName, describe the filter as a whole.
    constexpr const char* pin = "nPinIndex";
    return {
        PropGet<&I::get_FilterName>("FilterName", 1, "property FilterName, returns the name of this filter"),
        Method<&I::ExportSettings>("ExportSettings", 2, "method ExportSettings, write filter settings to INI file",
                                   {"FileName"}),
        Method<&I::ImportSettings>("ImportSettings", 3, "method ImportSettings, read filter settings form INI file",
                                   {"FileName"}),
        Method<&I::LoadSettings>("LoadSettings", 4, "method LoadSettings, read filter settings from registry"),
        Method<&I::CommitSettings>("CommitSettings", 5, "method CommitSettings, write filter settings to registry"),
        Method<&I::LoadFromMemory>("LoadFromMemory", 6,
                                   "method LoadFromMemory, read filter settings from memory buffer", {"pMem"}),
        Method<&I::WriteToMemory>("WriteToMemory", 7, "method WriteToMemory, write filter settings to memory buffer",
                                  {"pMem", "lSize"}),
        PropGet<&I::get_FilterState>("FilterState", 8, "property FilterState, return the current filter state"),
        PropGet<&I::get_InputPinsCount>("InputPinsCount", 9,
                                        "property InputPinsCount, number of input pins on this filter"),
        PropGet<&I::get_OutputPinsCount>("OutputPinsCount", 10,
                                         "property OutputPinsCount, number of output pins on this filter"),
        PropGet<&I::get_InputPinName>("InputPinName", 11,
                                      "property InputPinName, return the name of the specified input pin", pin),
        PropGet<&I::get_OutputPinName>("OutputPinName", 12,
                                       "property OutputPinName, return the name of the specified output pin", pin),
        PropGet<&I::get_IsQUILInputPinConnected>(
            "IsQUILInputPinConnected", 13, "property IsQUILInputPinConnected, check input pin connection state", pin),
        PropGet<&I::get_IsQUILOutputPinConnected>(
            "IsQUILOutputPinConnected", 14, "property IsQUILOutputPinConnected, check output pin connection state",
            pin),
        PropGet<&I::get_InputPinStreamType>(
            "InputPinStreamType", 15, "property InputPinStreamType, check the type handled by this input pin", pin),
        PropGet<&I::get_OutputPinStreamType>(
            "OutputPinStreamType", 16, "property OutputPinStreamType, check the type handled by this Output pin",
            pin),
        PropGet<&I::get_InWidth>("InWidth", 17,
                                 "property InWidth, return input width for the specified input pin (video only)", pin),
        PropGet<&I::get_InHeight>(
            "InHeight", 18, "property InHeight, return input height for the specified input pin (video only)", pin),
        PropGet<&I::get_OutWidth>(
            "OutWidth", 19, "property OutWidth, return output width for the specified output pin (video only)", pin),
        PropGet<&I::get_OutHeight>(
            "OutHeight", 20, "property OutHeight, return output height for the specified output pin (video only)",
            pin),
        PropGet<&I::get_InBits>(
            "InBits", 21, "property InBits, number of pits per pixel from the specified input pin (video only)", pin),
        PropGet<&I::get_OutBits>(
            "OutBits", 22, "property OutBits, number of pits per pixel from the specified output pin (video only)",
            pin),
        PropGet<&I::get_InChannels>(
            "InChannels", 23, "property InChannels, number of channels from the specified input pin (audio only)",
            pin),
        PropGet<&I::get_OutChannels>(
            "OutChannels", 24, "property OutChannels, number of channels from the specified output pin (audio only)",
            pin),
        PropGet<&I::get_InBitsPerSample>(
            "InBitsPerSample", 25, "property InBitsPerSample, number of pits per audio sample (audio only)", pin),
        PropGet<&I::get_OutBitsPerSample>(
            "OutBitsPerSample", 26, "property OutBitsPerSample, number of pits per audio sample (audio only)", pin),
        PropGet<&I::get_InSamplesPerSec>(
            "InSamplesPerSec", 27,
            "property InSamplesPerSec, Samples Per Second from the specified input pin (audio only)", pin),
        PropGet<&I::get_OutSamplesPerSec>(
            "OutSamplesPerSec", 28,
            "property OutSamplesPerSec, Samples Per Second from the specified output pin (audio only)", pin),
    };
}

// A dispinterface lists what it inherits, so IQMMCommon answers DISPIDs 1 to 31.
Members CommonMembers()
{
    using I = IQMMCommon;
    constexpr const char* pin = "nPinIndex";
    // Starting from the inherited members keeps 1 to 28 identical in both interfaces; the three
    // getters below continue at 29.
    Members m = Common1Members();
    m.push_back(PropGet<&I::get_InputAspectRatioX>(
        "InputAspectRatioX", 29,
        "property InputAspectRatioX, the X (width) part of the aspect ratio for the passed input pin", pin));
    m.push_back(PropGet<&I::get_InputAspectRatioY>(
        "InputAspectRatioY", 30,
        "property InputAspectRatioY, the Y (height) part of the aspect ratio for the passed input pin", pin));
    m.push_back(PropGet<&I::get_InputPinStreamSubType>(
        "InputPinStreamSubType", 31, "property InputPinStreamSubType, the stream subtype for the passed input pin",
        pin));
    return m;
}

// Wraps the members of an effect interface, which derives from IDispatch. The help text is built
// from the name, so "X" becomes "X interface". Members is taken by value and moved on, so a
// temporary list is passed through without a copy.
TypeDesc DualInterface(const Effect& effect, Members members)
{
    const std::string name = effect.interfaceName;
    return TypeDesc{TypeKind::Interface, name, effect.Iid(), name + " interface", "", &IID_IDispatch, true,
                    std::move(members), {}, {}};
}

// For the hand-written common interfaces. The base is a parameter because they form a chain:
// IQMMCommon1 names IDispatch as its base, and IQMMCommon names IQMMCommon1.
TypeDesc DispInterface(const char* name, REFIID iid, const IID* base, Members members)
{
    return TypeDesc{TypeKind::Dispatch, name, iid, std::string(name) + " interface", "", base, false,
                    std::move(members), {}, {}};
}

// A class entry has no members or base of its own. It lists the two interfaces that objects of the
// class offer, the effect's own one and IQMMCommon, and takes its help text from the display name.
TypeDesc CoClass(const Effect& effect)
{
    return TypeDesc{TypeKind::CoClass, effect.coclassName, effect.Clsid(), effect.displayName, "", nullptr, false,
                    {}, {}, {effect.Iid(), IID_IQMMCommon}};
}

// The enumeration a row's values belong to.
TypeDesc EnumerationOf(const kaleidos_desc::Param& row)
{
    // The row must have a typeName, since it is appended to "tag" and a null pointer there would
    // be undefined behaviour. The prefixed form names the enumeration, and the plain one is the
    // name that members refer to. GUID_NULL stands for having no GUID.
    std::vector<EnumValueDesc> values;
    for (const kaleidos_desc::EnumValue& v : row.values) values.push_back({v.name, v.value});
    return TypeDesc{TypeKind::Enum, std::string("tag") + row.typeName, GUID_NULL, "", row.typeName, nullptr, false,
                    {}, std::move(values), {}};
}

// Puts together two enumerations, seven effect interfaces and the two common ones, 11 entries in
// all, then adds the classes. An effect added to the descriptions gets its class from the loop,
// but its interface needs a line in the list and a members function.
TypeLibDesc BuildKaleidosTypeLib()
{
    TypeLibDesc lib{
        "QMVKaleidosLib",
        LIBID_QMVKaleidosLib,
        1,
        0,
        "QUIL Video Kaleidos Effects Library",
        {
            EnumerationOf(kaleidos_desc::aging::kParams[kaleidos_desc::aging::MovieColors]),
            EnumerationOf(kaleidos_desc::aging::kParams[kaleidos_desc::aging::DustColorType]),
            DualInterface(kaleidos_desc::kAging, AgingMembers()),
            DualInterface(kaleidos_desc::kRain, RainMembers()),
            DualInterface(kaleidos_desc::kDizzy, DizzyMembers()),
            DualInterface(kaleidos_desc::kGlassTile, GlassTileMembers()),
            DualInterface(kaleidos_desc::kLens, LensMembers()),
            DualInterface(kaleidos_desc::kMaze, MazeMembers()),
            DualInterface(kaleidos_desc::kBumpMap, BumpMapMembers()),
            DispInterface("IQMMCommon1", IID_IQMMCommon1, &IID_IDispatch, Common1Members()),
            DispInterface("IQMMCommon", IID_IQMMCommon, &IID_IQMMCommon1, CommonMembers()),
        }};
    // Classes come after the interfaces they refer to by IID.
    for (const Effect* e : kaleidos_desc::kEffects) lib.types.push_back(CoClass(*e));
    return lib;
}
}  // namespace

const TypeLibDesc& KaleidosTypeLib()
{
    // A local static is built on the first call, even when several threads arrive together.
    // Building this late also avoids relying on the initialization order of globals in other
    // source files. The address stays the same, so RegisterKaleidosTypeLib can pass a pointer to
    // it.
    static const TypeLibDesc lib = BuildKaleidosTypeLib();
    return lib;
}

// May be called repeatedly and from several threads: the first call does the work, and concurrent
// callers wait for it to finish.
void RegisterKaleidosTypeLib()
{
    static std::once_flag once;
    // A normal return from the lambda, including the early one, sets the flag. An exception leaves
    // it unset, so the next call would try again.
    std::call_once(once, [] {
        char path[PATH_MAX];
        // The module handle matters because a null handle would yield the path of the host
        // executable instead.
        const DWORD n = GetModuleFileNameA(ThisModule(), path, sizeof path);
        // GetModuleFileNameA returns 0 on failure and the buffer size when the path was cut off.
        // Both are turned away, so that a truncated path is never registered.
        if (n == 0 || n >= sizeof path) return;
        RegisterEmbeddedTypeLib(path, &KaleidosTypeLib());
    });
}

// Has no once flag, so each call asks for the removal. It needs only the path and does not build
// the description.
void UnregisterKaleidosTypeLib()
{
    char path[PATH_MAX];
    // Fetches the path in the same way as registration does, because the path is what identifies
    // the entry to remove.
    const DWORD n = GetModuleFileNameA(ThisModule(), path, sizeof path);
    // The same test as in registration: without a complete path nothing is removed.
    if (n == 0 || n >= sizeof path) return;
    UnregisterEmbeddedTypeLib(path);
}
