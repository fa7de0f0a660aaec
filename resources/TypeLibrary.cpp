#include "resources/TypeLibrary.h"

#include <climits>
#include <mutex>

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

template <auto Get, auto Put>
void Property(Members& out, const char* name, DISPID id, const char* typeName = "")
{
    const std::string help = std::string("property ") + name;
    out.push_back(PropGet<Get>(name, id, help.c_str()));
    out.push_back(PropPut<Put>(name, id, help.c_str()));
    out[out.size() - 2].typeName = typeName;
    out.back().typeName = typeName;
}

// Stringizing keeps each member's name and its C++ accessors in step.
#define KALEIDOS_PROPERTY(out, I, Name, id, ...) \
    Property<&I::get_##Name, &I::put_##Name>(out, #Name, id __VA_OPT__(, ) __VA_ARGS__)

// The effect-area members every effect interface starts with.
template <class I>
Members AreaMembers()
{
    Members m;
    KALEIDOS_PROPERTY(m, I, Enabled, 1);
    KALEIDOS_PROPERTY(m, I, Left, 2);
    KALEIDOS_PROPERTY(m, I, Top, 3);
    KALEIDOS_PROPERTY(m, I, Right, 4);
    KALEIDOS_PROPERTY(m, I, Bottom, 5);
    return m;
}

template <class I>
Members StandardMembers()
{
    Members m = AreaMembers<I>();
    KALEIDOS_PROPERTY(m, I, EffectAreaEnabled, 6);
    return m;
}

Members AgingMembers()
{
    Members m = AreaMembers<IQMVAging>();
    KALEIDOS_PROPERTY(m, IQMVAging, MovieColors, 6, "MOVIE_COLORS");
    KALEIDOS_PROPERTY(m, IQMVAging, EnableMovieColors, 7);
    KALEIDOS_PROPERTY(m, IQMVAging, EnableScratches, 8);
    KALEIDOS_PROPERTY(m, IQMVAging, MaximumScratches, 9);
    KALEIDOS_PROPERTY(m, IQMVAging, ScratchHeight, 10);
    KALEIDOS_PROPERTY(m, IQMVAging, EnableDust, 11);
    KALEIDOS_PROPERTY(m, IQMVAging, RandomDust, 12);
    KALEIDOS_PROPERTY(m, IQMVAging, RandomDustDensity, 13);
    KALEIDOS_PROPERTY(m, IQMVAging, DustDensity, 14);
    KALEIDOS_PROPERTY(m, IQMVAging, AlwaysAddDust, 15);
    KALEIDOS_PROPERTY(m, IQMVAging, DustColor, 16);
    KALEIDOS_PROPERTY(m, IQMVAging, EnablePits, 17);
    KALEIDOS_PROPERTY(m, IQMVAging, RandomPits, 18);
    KALEIDOS_PROPERTY(m, IQMVAging, RandomPitsDensity, 19);
    KALEIDOS_PROPERTY(m, IQMVAging, PitsDensity, 20);
    KALEIDOS_PROPERTY(m, IQMVAging, AlwaysAddPits, 21);
    KALEIDOS_PROPERTY(m, IQMVAging, DustColorType, 22, "NOISE_COLORS");
    KALEIDOS_PROPERTY(m, IQMVAging, EffectAreaEnabled, 23);
    KALEIDOS_PROPERTY(m, IQMVAging, PitsColorType, 24, "NOISE_COLORS");
    KALEIDOS_PROPERTY(m, IQMVAging, PitsColor, 25);
    return m;
}

Members RainMembers()
{
    Members m = StandardMembers<IQMVRain>();
    KALEIDOS_PROPERTY(m, IQMVRain, WaveSpeed, 7);
    KALEIDOS_PROPERTY(m, IQMVRain, Density, 8);
    KALEIDOS_PROPERTY(m, IQMVRain, RandomRain, 9);
    return m;
}

Members DizzyMembers()
{
    Members m = StandardMembers<IQMVDizzy>();
    KALEIDOS_PROPERTY(m, IQMVDizzy, ZoomLevel, 7);
    KALEIDOS_PROPERTY(m, IQMVDizzy, RotationSpeed, 8);
    return m;
}

Members GlassTileMembers()
{
    Members m = StandardMembers<IQMVGlassTile>();
    KALEIDOS_PROPERTY(m, IQMVGlassTile, TileWidth, 7);
    KALEIDOS_PROPERTY(m, IQMVGlassTile, TileHeight, 8);
    KALEIDOS_PROPERTY(m, IQMVGlassTile, Refraction, 9);
    return m;
}

Members LensMembers()
{
    Members m = StandardMembers<IQMVLens>();
    KALEIDOS_PROPERTY(m, IQMVLens, Refraction, 7);
    KALEIDOS_PROPERTY(m, IQMVLens, KeepOriginalSurroundings, 8);
    return m;
}

Members MazeMembers()
{
    Members m = StandardMembers<IQMVMaze>();
    KALEIDOS_PROPERTY(m, IQMVMaze, Divisions, 7);
    KALEIDOS_PROPERTY(m, IQMVMaze, CenterBreak, 8);
    return m;
}

Members BumpMapMembers()
{
    Members m = StandardMembers<IQMVBumpMap>();
    KALEIDOS_PROPERTY(m, IQMVBumpMap, LightAngle, 7);
    KALEIDOS_PROPERTY(m, IQMVBumpMap, Elevation, 8);
    KALEIDOS_PROPERTY(m, IQMVBumpMap, Depth, 9);
    KALEIDOS_PROPERTY(m, IQMVBumpMap, XOffset, 10);
    KALEIDOS_PROPERTY(m, IQMVBumpMap, YOffset, 11);
    KALEIDOS_PROPERTY(m, IQMVBumpMap, Ambient, 12);
    KALEIDOS_PROPERTY(m, IQMVBumpMap, UseBuffer, 13);
    KALEIDOS_PROPERTY(m, IQMVBumpMap, Invert, 14);
    m.push_back(Method<&IQMVBumpMap::SetMapBuffer>("SetMapBuffer", 15, "method SetMapBuffer",
                                                   {"pBuffer", "lWidth", "lHeight"}));
    return m;
}
#undef KALEIDOS_PROPERTY

Members Common1Members()
{
    using I = IQMMCommon1;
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

TypeDesc DualInterface(const char* name, REFIID iid, Members members)
{
    return TypeDesc{TypeKind::Interface, name, iid, std::string(name) + " interface", "", &IID_IDispatch, true,
                    std::move(members), {}, {}};
}

TypeDesc DispInterface(const char* name, REFIID iid, const IID* base, Members members)
{
    return TypeDesc{TypeKind::Dispatch, name, iid, std::string(name) + " interface", "", base, false,
                    std::move(members), {}, {}};
}

TypeDesc CoClass(const char* name, REFCLSID clsid, const char* help, REFIID effect)
{
    return TypeDesc{TypeKind::CoClass, name, clsid, help, "", nullptr, false, {}, {}, {effect, IID_IQMMCommon}};
}

TypeDesc Enumeration(const char* alias, std::vector<EnumValueDesc> values)
{
    return TypeDesc{TypeKind::Enum, std::string("tag") + alias, GUID_NULL, "", alias, nullptr, false, {},
                    std::move(values), {}};
}

TypeLibDesc BuildKaleidosTypeLib()
{
    return TypeLibDesc{
        "QMVKaleidosLib",
        LIBID_QMVKaleidosLib,
        1,
        0,
        "QUIL Video Kaleidos Effects Library",
        {
            Enumeration("MOVIE_COLORS", {{"COLOR_ALL", COLOR_ALL},
                                         {"COLOR_CH1", COLOR_CH1},
                                         {"COLOR_CH2", COLOR_CH2},
                                         {"COLOR_CH3", COLOR_CH3},
                                         {"COLOR_LUMINANCE", COLOR_LUMINANCE}}),
            Enumeration("NOISE_COLORS",
                        {{"NOISE_RANDOM", NOISE_RANDOM}, {"NOISE_ORIGINAL", NOISE_ORIGINAL}, {"NOISE_CUSTOM", NOISE_CUSTOM}}),
            DualInterface("IQMVAging", IID_IQMVAging, AgingMembers()),
            DualInterface("IQMVRain", IID_IQMVRain, RainMembers()),
            DualInterface("IQMVDizzy", IID_IQMVDizzy, DizzyMembers()),
            DualInterface("IQMVGlassTile", IID_IQMVGlassTile, GlassTileMembers()),
            DualInterface("IQMVLens", IID_IQMVLens, LensMembers()),
            DualInterface("IQMVMaze", IID_IQMVMaze, MazeMembers()),
            DualInterface("IQMVBumpMap", IID_IQMVBumpMap, BumpMapMembers()),
            DispInterface("IQMMCommon1", IID_IQMMCommon1, &IID_IDispatch, Common1Members()),
            DispInterface("IQMMCommon", IID_IQMMCommon, &IID_IQMMCommon1, CommonMembers()),
            CoClass("QMVAging", CLSID_QMVAging, "QUIL Video EFX Aging Filter", IID_IQMVAging),
            CoClass("QMVRain", CLSID_QMVRain, "QUIL Video EFX Rain Filter", IID_IQMVRain),
            CoClass("QMVDizzy", CLSID_QMVDizzy, "QUIL Video EFX Dizzy Filter", IID_IQMVDizzy),
            CoClass("QMVGlassTile", CLSID_QMVGlassTile, "QUIL Video EFX Glass Tile Filter", IID_IQMVGlassTile),
            CoClass("QMVLens", CLSID_QMVLens, "QUIL Video EFX Lens Filter", IID_IQMVLens),
            CoClass("QMVMaze", CLSID_QMVMaze, "QUIL Video EFX Maze Filter", IID_IQMVMaze),
            CoClass("QMVBumpMap", CLSID_QMVBumpMap, "QUIL Video EFX BumpMap Filter", IID_IQMVBumpMap),
        }};
}
}  // namespace

const TypeLibDesc& KaleidosTypeLib()
{
    static const TypeLibDesc lib = BuildKaleidosTypeLib();
    return lib;
}

void RegisterKaleidosTypeLib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        char path[PATH_MAX];
        const DWORD n = GetModuleFileNameA(ThisModule(), path, sizeof path);
        if (n == 0 || n >= sizeof path) return;
        RegisterEmbeddedTypeLib(path, &KaleidosTypeLib());
    });
}

void UnregisterKaleidosTypeLib()
{
    char path[PATH_MAX];
    const DWORD n = GetModuleFileNameA(ThisModule(), path, sizeof path);
    if (n == 0 || n >= sizeof path) return;
    UnregisterEmbeddedTypeLib(path);
}
