/*
 * Checks that effects driven through automation behave exactly as they do through their C++
 * interfaces, and that the type library describes them correctly. A table built once pairs each
 * effect's factory and interface ID with its properties, each holding a DISPID and a pair of
 * direct accessors. Tests walk that table, create filters through a small owning wrapper and
 * compare the results of Invoke with those of the direct calls. Further tests cover type
 * information, raw buffers, the common interface, and the library's names, enumerations and
 * classes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Dizzy.h"
#include "effects/GlassTile.h"
#include "effects/Lens.h"
#include "effects/Maze.h"
#include "effects/Rain.h"
#include "effects/effect_fixtures.h"
#include "frame/IQMMCommon.h"
#include "resources/TypeLibrary.h"

namespace {
// Reads and writes one property straight through the C++ interface. Values
// travel as LONG; a VARIANT_BOOL gets what automation converts a number to.
struct Direct {
    HRESULT (*put)(IDispatch*, LONG);
    HRESULT (*get)(IDispatch*, LONG*);
};

// The accessors are template arguments, so the lambdas capture nothing and convert to the plain
// function pointers Direct holds. The interface and value type are both taken from the getter. The
// static_cast from IDispatch is unchecked, so the pointer passed in must really be that effect's
// interface.
template <auto Get, auto Put>
Direct DirectAccess()
{
    using G = typelib_detail::GetterOf<decltype(Get)>;
    using I = typename G::Interface;
    using T = typename G::Value;
    return Direct{[](IDispatch* d, LONG v) -> HRESULT {
                      // VARIANT_TRUE is -1, so a plain cast would store 2 for a probe of 2, where
                      // automation's conversion gives -1. Mapping every nonzero number to
                      // VARIANT_TRUE keeps the direct path comparable with Invoke.
                      if constexpr (std::is_same_v<T, VARIANT_BOOL>)
                          return (static_cast<I*>(d)->*Put)(v ? VARIANT_TRUE : VARIANT_FALSE);
                      else
                          return (static_cast<I*>(d)->*Put)(static_cast<T>(v));
                  },
                  [](IDispatch* d, LONG* out) -> HRESULT {
                      // Starts at zero because it is copied to the caller even when the getter
                      // fails without writing it.
                      T value{};
                      const HRESULT hr = (static_cast<I*>(d)->*Get)(&value);
                      *out = static_cast<LONG>(value);
                      return hr;
                  }};
}

struct Property {
    DISPID id;
    Direct direct;
};
using PropertyTable = std::map<std::string, Property>;

// The direct accessors of every property, with the DISPID its description row gives.
#define PROP(I, Name) \
    {                 \
        #Name, Property { Dispid(desc, #Name), DirectAccess<&I::get_##Name, &I::put_##Name>() } \
    }
// The area properties common to all the effect interfaces in the table. Like PROP, this needs a
// variable called desc in scope where it is expanded, since the DISPIDs are looked up there.
#define AREA_PROPS(I) \
    PROP(I, Enabled), PROP(I, Left), PROP(I, Top), PROP(I, Right), PROP(I, Bottom), PROP(I, EffectAreaEnabled)

// A missing row is recorded as a failure but does not stop the run: the table still gets built,
// with DISPID_UNKNOWN in that entry.
DISPID Dispid(const kaleidos_desc::Effect& e, const char* name)
{
    const kaleidos_desc::Param* p = e.Find(name);
    EXPECT_NE(p, nullptr) << name << " has no row in the " << e.name << " description";
    return p ? p->dispid : DISPID_UNKNOWN;
}

struct Effect {
    const char* name;
    // Takes the outer unknown, null for a filter that stands alone, and a result code.
    CUnknown* (*create)(IUnknown*, HRESULT*);
    const IID* iid;
    PropertyTable properties;  // every property with its DISPID
};

// The filter's own description supplies the name and, as a template argument, selects the
// interface ID, so the two cannot come from different effects.
template <class Filter>
Effect Make(PropertyTable properties)
{
    return {Filter::kDesc.name, &Filter::CreateInstance, &kInterfaceIdOf<Filter::kDesc>,
            std::move(properties)};
}

// Built on the first call and kept for the life of the process. Tests also pick entries by
// position: 0 is Aging, 1 is BumpMap and 2 is Dizzy, so a new effect belongs at the end.
const std::vector<Effect>& Effects()
{
    static const std::vector<Effect> effects = [] {
        std::vector<Effect> out;
        {
            // The macros look up rows in whatever desc names, so each effect gets a block with its
            // own. The same property can have a different DISPID in another effect, and a wrong
            // desc here would give wrong numbers.
            constexpr const kaleidos_desc::Effect& desc = kaleidos_desc::kAging;
            out.push_back(Make<CQAgingFilter>(
                {AREA_PROPS(IQMVAging), PROP(IQMVAging, MovieColors), PROP(IQMVAging, EnableMovieColors),
                 PROP(IQMVAging, EnableScratches), PROP(IQMVAging, MaximumScratches), PROP(IQMVAging, ScratchHeight),
                 PROP(IQMVAging, EnableDust), PROP(IQMVAging, RandomDust), PROP(IQMVAging, RandomDustDensity),
                 PROP(IQMVAging, DustDensity), PROP(IQMVAging, AlwaysAddDust), PROP(IQMVAging, DustColor),
                 PROP(IQMVAging, EnablePits), PROP(IQMVAging, RandomPits), PROP(IQMVAging, RandomPitsDensity),
                 PROP(IQMVAging, PitsDensity), PROP(IQMVAging, AlwaysAddPits), PROP(IQMVAging, DustColorType),
                 PROP(IQMVAging, PitsColorType), PROP(IQMVAging, PitsColor)}));
        }
        {
            constexpr const kaleidos_desc::Effect& desc = kaleidos_desc::kBumpMap;
            out.push_back(Make<CQBumpMapFilter>(
                {AREA_PROPS(IQMVBumpMap), PROP(IQMVBumpMap, LightAngle), PROP(IQMVBumpMap, Elevation),
                 PROP(IQMVBumpMap, Depth), PROP(IQMVBumpMap, XOffset), PROP(IQMVBumpMap, YOffset),
                 PROP(IQMVBumpMap, Ambient), PROP(IQMVBumpMap, UseBuffer), PROP(IQMVBumpMap, Invert)}));
        }
        {
            constexpr const kaleidos_desc::Effect& desc = kaleidos_desc::kDizzy;
            out.push_back(Make<CQDizzyFilter>(
                {AREA_PROPS(IQMVDizzy), PROP(IQMVDizzy, ZoomLevel), PROP(IQMVDizzy, RotationSpeed)}));
        }
        {
            constexpr const kaleidos_desc::Effect& desc = kaleidos_desc::kGlassTile;
            out.push_back(Make<CQGlassTileFilter>({AREA_PROPS(IQMVGlassTile), PROP(IQMVGlassTile, TileWidth),
                                                   PROP(IQMVGlassTile, TileHeight), PROP(IQMVGlassTile, Refraction)}));
        }
        {
            constexpr const kaleidos_desc::Effect& desc = kaleidos_desc::kLens;
            out.push_back(Make<CQLensFilter>(
                {AREA_PROPS(IQMVLens), PROP(IQMVLens, Refraction), PROP(IQMVLens, KeepOriginalSurroundings)}));
        }
        {
            constexpr const kaleidos_desc::Effect& desc = kaleidos_desc::kMaze;
            out.push_back(
                Make<CQMazeFilter>({AREA_PROPS(IQMVMaze), PROP(IQMVMaze, Divisions), PROP(IQMVMaze, CenterBreak)}));
        }
        {
            constexpr const kaleidos_desc::Effect& desc = kaleidos_desc::kRain;
            out.push_back(Make<CQRainFilter>({AREA_PROPS(IQMVRain), PROP(IQMVRain, WaveSpeed), PROP(IQMVRain, Density),
                                              PROP(IQMVRain, RandomRain)}));
        }
        return out;
    }();
    return effects;
}
#undef AREA_PROPS
#undef PROP

// One filter, held through its effect interface, connected at 64 x 48 so the
// frame-dependent clamps apply.
class Filter {
public:
    // The reference taken by the interface query is the one this object owns, and the destructor
    // gives it back. Pass false for connect when a test does not depend on a frame size.
    explicit Filter(const Effect& e, bool connect = true)
    {
        HRESULT hr = S_OK;
        CUnknown* made = e.create(nullptr, &hr);
        EXPECT_EQ(hr, S_OK);
        void* iface = nullptr;
        EXPECT_EQ(made->NonDelegatingQueryInterface(*e.iid, &iface), S_OK);
        m_disp = static_cast<IDispatch*>(iface);
        // A cross-cast to another base of the same object. It takes no reference, so the pointer
        // is good only while m_disp is held.
        m_filter = dynamic_cast<CQEFXCommon*>(made);
        if (connect) {
            EXPECT_EQ(ConnectRgb24(m_filter, m_upstream, 64, 48), S_OK);
        }
    }
    ~Filter()
    {
        // Disconnecting comes first, while both pins exist: Release may destroy the filter
        // m_filter points to, and m_upstream is destroyed only after this body ends.
        if (m_filter->InputConnected()) m_filter->GetPin(0)->Disconnect();
        m_disp->Release();
    }
    IDispatch* Disp() const { return m_disp; }
    CQEFXCommon* Object() const { return m_filter; }

    // Automation wants the new value of a property passed as a named argument whose ID is
    // DISPID_PROPERTYPUT, hence one argument and one name. The VARIANT is a by-value copy, so its
    // address holds for the whole call.
    HRESULT Put(DISPID id, VARIANT v)
    {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p{&v, &named, 1, 1};
        return m_disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
    }
    // The callers initialise the result and own what comes back.
    HRESULT Get(DISPID id, VARIANT* out)
    {
        DISPPARAMS p{nullptr, nullptr, 0, 0};
        return m_disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, out, nullptr, nullptr);
    }
    // Names are passed as pointers to writable wide characters, so the converted string is kept in
    // a local that outlives the call. The ID starts at DISPID_UNKNOWN, so a failed lookup returns
    // that.
    DISPID IdOf(const std::string& name)
    {
        std::u16string wide = Utf8ToUtf16(name);
        LPOLESTR names[] = {wide.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(m_disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
        return id;
    }

private:
    IDispatch* m_disp = nullptr;
    CQEFXCommon* m_filter = nullptr;
    // The other end of the input connection. It must live as long as the filter is connected to
    // it.
    CUpstreamPin m_upstream;
};

// A VT_I4 owns no memory, so these values can be copied freely and need no VariantClear.
VARIANT Long(LONG v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// In range and out of it for every property: limits, enumeration values and
// neighbours, the frame size.
constexpr LONG kProbes[] = {INT_MIN, -100000, -64, -1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 16, 17,
                            37, 47, 48, 50, 63, 64, 65, 100, 101, 161, 1000, 1001, 1600, INT_MAX};

// Finds interfaces and classes alike, so callers pass IIDs and CLSIDs. The ID must be one the
// library describes.
const TypeDesc& Described(const IID& iid)
{
    const TypeDesc* t = KaleidosTypeLib().Find(iid);
    EXPECT_NE(t, nullptr);
    return *t;
}
}  // namespace

TEST(EffectDispatch, EveryPropertyHasItsDispidAndBehavesAsTheDirectCall)
{
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        std::set<std::string> seen;
        for (const MemberDesc& m : Described(*e.iid).members) {
            // A property may have a getter and a setter row under one name. Looking only at the
            // setters visits each writable property once.
            if (m.kind != MemberKind::PropertyPut) continue;
            SCOPED_TRACE(m.name);
            seen.insert(m.name);
            const auto row = e.properties.find(m.name);
            ASSERT_NE(row, e.properties.end()) << "not a property of the interface";
            const Property& p = row->second;
            EXPECT_EQ(m.dispid, p.id);

            // A fresh pair for each property, so no earlier property's values carry over. Within
            // the probe loop values do build up, but both filters receive the same sequence and
            // must stay in step.
            Filter scripted(e), direct(e);
            EXPECT_EQ(scripted.IdOf(m.name), p.id);
            for (LONG v : kProbes) {
                SCOPED_TRACE(v);
                const HRESULT put = scripted.Put(p.id, Long(v));
                // The codes are compared with each other rather than with S_OK, so a value the
                // effect refuses must be refused the same way on both paths.
                EXPECT_EQ(put, p.direct.put(direct.Disp(), v));
                VARIANT got;
                VariantInit(&got);
                ASSERT_EQ(scripted.Get(p.id, &got), S_OK);
                LONG fromScript = 0, fromDirect = 0, sameFilter = 0;
                // Brings each property type to LONG as the direct getter does. A boolean put as 2
                // is held as VARIANT_TRUE and reads back as -1 on both sides.
                ASSERT_EQ(VariantChangeType(&got, &got, 0, VT_I4), S_OK);
                fromScript = got.lVal;
                EXPECT_EQ(p.direct.get(direct.Disp(), &fromDirect), S_OK);
                // Reading the scripted filter directly as well separates the two halves: if this
                // agrees with the direct filter but fromScript does not, the difference lies in
                // the get and not in the put.
                EXPECT_EQ(p.direct.get(scripted.Disp(), &sameFilter), S_OK);
                EXPECT_EQ(fromScript, fromDirect);
                EXPECT_EQ(fromScript, sameFilter);
            }
        }
        // Every name in seen was found in the table, so equal sizes mean the library and the table
        // hold the same set.
        EXPECT_EQ(seen.size(), e.properties.size());  // nothing left out of the library
    }
}

TEST(EffectDispatch, TypeInformationEdgeCases)
{
    for (const Effect& e : Effects()) {
        SCOPED_TRACE(e.name);
        Filter f(e, false);
        UINT count = 0;
        EXPECT_EQ(f.Disp()->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(f.Disp()->GetTypeInfoCount(nullptr), E_POINTER);
        // A deliberately non-null pointer that is never dereferenced. The null check after the
        // failed call then proves that GetTypeInfo cleared it.
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
        EXPECT_EQ(f.Disp()->GetTypeInfo(1, 0, &info), TYPE_E_ELEMENTNOTFOUND);
        EXPECT_EQ(info, nullptr);
        ASSERT_EQ(f.Disp()->GetTypeInfo(0, 0, &info), S_OK);
        ITypeInfo* again = nullptr;
        ASSERT_EQ(f.Disp()->GetTypeInfo(0, 0, &again), S_OK);
        EXPECT_EQ(info, again);  // cached
        EXPECT_EQ(info->Describe()->guid, *e.iid);
        // Each successful GetTypeInfo hands out its own reference, even to the same object, so
        // both are released.
        again->Release();
        info->Release();

        // Names are matched without regard to case.
        EXPECT_EQ(f.IdOf("ENABLED"), 1);
        // Aging numbers this property 23, the other effects 6, so a script has to look the ID up
        // per effect.
        EXPECT_EQ(f.IdOf("EffectAreaEnabled"), *e.iid == IID_IQMVAging ? 23 : 6);
        VARIANT out;
        VariantInit(&out);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        // The interface ID argument of Invoke is reserved and must be IID_NULL. Anything else is
        // refused, even with a valid DISPID such as 2.
        EXPECT_EQ(f.Disp()->Invoke(2, IID_IQMVAging, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr),
                  DISP_E_UNKNOWNINTERFACE);
        // Left through Invoke is the stored Left.
        EXPECT_EQ(f.Put(2, Long(3)), S_OK);
        ASSERT_EQ(f.Get(2, &out), S_OK);
        EXPECT_EQ(out.vt, VT_I4);
        LONG direct = -2;
        EXPECT_EQ(e.properties.at("Left").direct.get(f.Disp(), &direct), S_OK);
        // Compared with the direct getter rather than with 3, so the check holds whatever value
        // the put settled on.
        EXPECT_EQ(out.lVal, direct);

        // IDispatch is the effect interface, not the common one.
        void* disp = nullptr;
        void* effect = nullptr;
        void* common = nullptr;
        // Each query adds a reference, and all three are released at the end of the loop body.
        ASSERT_EQ(f.Disp()->QueryInterface(IID_IDispatch, &disp), S_OK);
        ASSERT_EQ(f.Disp()->QueryInterface(*e.iid, &effect), S_OK);
        ASSERT_EQ(f.Disp()->QueryInterface(IID_IQMMCommon, &common), S_OK);
        EXPECT_EQ(disp, effect);
        // The object has two IDispatch bases, one through each interface. Casting by way of
        // IQMMCommon picks the second, which must have a different address from the one a query
        // for IDispatch returns.
        EXPECT_NE(disp, static_cast<IDispatch*>(static_cast<IQMMCommon*>(common)));
        static_cast<IUnknown*>(static_cast<IDispatch*>(disp))->Release();
        static_cast<IDispatch*>(effect)->Release();
        static_cast<IQMMCommon*>(common)->Release();
    }
}

// Several threads ask one new filter for its type information at once, and all of them must come
// away with the same object.
TEST(EffectDispatch, FirstCallsFromManyThreadsShareOneTypeInformation)
{
    Filter f(Effects()[2], false);
    constexpr int kThreads = 8;
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    ITypeInfo* got[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { EXPECT_EQ(f.Disp()->GetTypeInfo(0, 0, &got[i]), S_OK); });
    for (auto& t : threads) t.join();
    for (ITypeInfo* info : got) {
        EXPECT_EQ(info, got[0]);
        if (info) info->Release();
    }
    // The copies not kept are released (the leak checker sees any that is not).
}

TEST(EffectDispatch, SetMapBufferTakesRawBytes)
{
    Filter f(Effects()[1], false);
    // Eighteen bytes: the two size arguments passed below, 2 and 3, times three.
    std::vector<BYTE> map(2 * 3 * 3, 0x40);
    VARIANT args[3];
    // DISPPARAMS holds arguments in reverse, so these stand for a call with the map first, then 2,
    // then 3.
    args[0] = Long(3);  // last argument first
    args[1] = Long(2);
    VariantInit(&args[2]);
    // A raw buffer travels as a by-reference byte: the VARIANT carries only the address of the
    // first one, and the vector keeps ownership.
    args[2].vt = VT_BYREF | VT_UI1;
    args[2].pbVal = map.data();
    DISPPARAMS p{args, nullptr, 3, 0};
    EXPECT_EQ(f.Disp()->Invoke(15, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_OK);
    // The type is still right, so the null gets past argument conversion and is answered with
    // E_POINTER rather than a type mismatch.
    args[2].pbVal = nullptr;
    EXPECT_EQ(f.Disp()->Invoke(15, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), E_POINTER);
    // A zero size with a good buffer gives S_FALSE, which is a success code, so a caller testing
    // only SUCCEEDED would not notice.
    args[1] = Long(0);
    args[2].pbVal = map.data();
    EXPECT_EQ(f.Disp()->Invoke(15, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr), S_FALSE);
    args[2] = Long(1);  // a number is not a buffer
    // Starts at a value that is no argument index, to show that Invoke writes it. The answer
    // counts positions in the reversed array, so 2 means the first parameter, the map.
    UINT argErr = 99;
    EXPECT_EQ(f.Disp()->Invoke(15, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 2u);
}

TEST(CommonDispatch, MembersAnswerByNameAndIndex)
{
    // The position is the check: names[id - 1] must have DISPID id, so InWidth, the 17th entry,
    // answers to 17.
    const char* const names[] = {"FilterName", "ExportSettings", "ImportSettings", "LoadSettings",
                                 "CommitSettings", "LoadFromMemory", "WriteToMemory", "FilterState",
                                 "InputPinsCount", "OutputPinsCount", "InputPinName", "OutputPinName",
                                 "IsQUILInputPinConnected", "IsQUILOutputPinConnected", "InputPinStreamType",
                                 "OutputPinStreamType", "InWidth", "InHeight", "OutWidth", "OutHeight", "InBits",
                                 "OutBits", "InChannels", "OutChannels", "InBitsPerSample", "OutBitsPerSample",
                                 "InSamplesPerSec", "OutSamplesPerSec", "InputAspectRatioX", "InputAspectRatioY",
                                 "InputPinStreamSubType"};
    // Connected, because InWidth below reports the width of the input, 64.
    Filter f(Effects()[0]);
    void* iface = nullptr;
    ASSERT_EQ(f.Disp()->QueryInterface(IID_IQMMCommon, &iface), S_OK);
    auto* common = static_cast<IQMMCommon*>(iface);
    for (DISPID id = 1; id <= 31; ++id) {
        std::u16string wide = Utf8ToUtf16(names[id - 1]);
        LPOLESTR n[] = {wide.data()};
        DISPID got = 0;
        EXPECT_EQ(common->GetIDsOfNames(IID_NULL, n, 1, 0, &got), S_OK) << names[id - 1];
        EXPECT_EQ(got, id) << names[id - 1];
    }
    // This is the base of IQMMCommon. Its 28 members cannot supply all 31 names, so the lookups
    // above reach both the derived interface and its base.
    EXPECT_EQ(Described(IID_IQMMCommon1).members.size(), 28u);

    VARIANT pin = Long(0), out;
    VariantInit(&out);
    // A property with an index takes it as an ordinary unnamed argument; only a put needs a named
    // one.
    DISPPARAMS p{&pin, nullptr, 1, 0};
    ASSERT_EQ(common->Invoke(17, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &out, nullptr, nullptr), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 64);  // InWidth of the connected input
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(common->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(BstrToUtf8(out.bstrVal), "QUIL Video EFX Aging Filter");
    // The returned string belongs to the caller and is freed here.
    VariantClear(&out);

    // WriteToMemory's size query through a by-reference count.
    LONG size = 0;
    VARIANT args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &size;
    VariantInit(&args[1]);
    args[1].vt = VT_BYREF | VT_I1;
    // A null buffer turns the call into a size query. As the arguments are reversed, this slot is
    // the first parameter and the count is the second.
    args[1].pcVal = nullptr;
    DISPPARAMS w{args, nullptr, 2, 0};
    LONG direct = 0;
    const HRESULT hr = common->WriteToMemory(nullptr, &direct);
    EXPECT_EQ(common->Invoke(7, IID_NULL, 0, DISPATCH_METHOD, &w, nullptr, nullptr, nullptr), hr);
    EXPECT_EQ(size, direct);
    // Without this, two counts left at zero would pass as equal.
    EXPECT_GT(size, 0);
    common->Release();
}

TEST(TypeLibrary, DescribesTheLibraryEnumerationsAndClasses)
{
    const TypeLibDesc& lib = KaleidosTypeLib();
    EXPECT_EQ(lib.name, "QMVKaleidosLib");
    EXPECT_EQ(lib.help, "QUIL Video Kaleidos Effects Library");
    EXPECT_EQ(lib.libid, LIBID_QMVKaleidosLib);
    EXPECT_EQ(lib.major, 1);
    EXPECT_EQ(lib.minor, 0);

    std::map<std::string, std::map<std::string, LONG>> enums;
    for (const TypeDesc& t : lib.types)
        if (t.kind == TypeKind::Enum)
            for (const auto& v : t.values) enums[t.alias][v.name] = v.value;
    const std::map<std::string, std::map<std::string, LONG>> expected{
        {"MOVIE_COLORS",
         {{"COLOR_ALL", 1}, {"COLOR_CH1", 2}, {"COLOR_CH2", 4}, {"COLOR_CH3", 8}, {"COLOR_LUMINANCE", 16}}},
        {"NOISE_COLORS", {{"NOISE_RANDOM", 1}, {"NOISE_ORIGINAL", 2}, {"NOISE_CUSTOM", 4}}}};
    // Whole maps are compared, so an extra or missing enumeration or value fails as surely as a
    // wrong number.
    EXPECT_EQ(enums, expected);

    const struct {
        const char* name;
        const CLSID* clsid;
        const char* help;
        const IID* iid;
    } classes[] = {
        {"QMVAging", &CLSID_QMVAging, "QUIL Video EFX Aging Filter", &IID_IQMVAging},
        {"QMVRain", &CLSID_QMVRain, "QUIL Video EFX Rain Filter", &IID_IQMVRain},
        {"QMVDizzy", &CLSID_QMVDizzy, "QUIL Video EFX Dizzy Filter", &IID_IQMVDizzy},
        {"QMVGlassTile", &CLSID_QMVGlassTile, "QUIL Video EFX Glass Tile Filter", &IID_IQMVGlassTile},
        {"QMVLens", &CLSID_QMVLens, "QUIL Video EFX Lens Filter", &IID_IQMVLens},
        {"QMVMaze", &CLSID_QMVMaze, "QUIL Video EFX Maze Filter", &IID_IQMVMaze},
        {"QMVBumpMap", &CLSID_QMVBumpMap, "QUIL Video EFX BumpMap Filter", &IID_IQMVBumpMap},
    };
    for (const auto& c : classes) {
        const TypeDesc& t = Described(*c.clsid);
        EXPECT_EQ(t.kind, TypeKind::CoClass);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.help, c.help);
        // The order counts: the effect's own interface comes first, then the common one.
        EXPECT_EQ(t.implemented, (std::vector<GUID>{*c.iid, IID_IQMMCommon}));
        const TypeDesc& i = Described(*c.iid);
        EXPECT_TRUE(i.dual);
        EXPECT_EQ(i.help, i.name + " interface");
    }
    EXPECT_FALSE(Described(IID_IQMMCommon).dual);
    EXPECT_EQ(*Described(IID_IQMMCommon).base, IID_IQMMCommon1);
    // The enumerated properties name their enumeration.
    for (const MemberDesc& m : Described(IID_IQMVAging).members) {
        // Getters and setters are both visited here, and a member of any other type must have an
        // empty type name.
        const char* type = m.name == "MovieColors" ? "MOVIE_COLORS"
                           : (m.name == "DustColorType" || m.name == "PitsColorType") ? "NOISE_COLORS"
                                                                                       : "";
        EXPECT_EQ(m.typeName, type) << m.name;
    }
}
