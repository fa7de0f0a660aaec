// Every effect description against what the module does with it: the type
// library's members, the stored keys, defaults and key order, the put
// clamps and the page records, each filter and page made through its class
// object.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/Descriptions.h"
#include "frame/IQMMCommon.h"
#include "pages/EffectPages.h"
#include "platform/com/proppages.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "resources/TypeLibrary.h"
#include "server/Exports.h"
#include "server_fixtures.h"

namespace {
using kaleidos_desc::Effect;
using kaleidos_desc::Kind;
using kaleidos_desc::Param;

// A filter of `effect`, made by its class object, held through its effect
// interface as IDispatch and through IQMMCommon.
class Filter {
public:
    explicit Filter(const Effect& effect)
    {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(DllGetClassObject(effect.Clsid(), IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        if (!factory) return;
        EXPECT_EQ(factory->CreateInstance(nullptr, effect.Iid(), reinterpret_cast<void**>(&m_dispatch)), S_OK);
        factory->Release();
        if (m_dispatch) {
            EXPECT_EQ(m_dispatch->QueryInterface(IID_IQMMCommon, reinterpret_cast<void**>(&m_common)), S_OK);
        }
    }
    ~Filter()
    {
        if (m_common) m_common->Release();
        if (m_dispatch) m_dispatch->Release();
    }
    bool Ok() const { return m_dispatch && m_common; }
    IUnknown* Unknown() const { return m_dispatch; }
    IQMMCommon* Common() const { return m_common; }

    void Put(const Param& p, LONG value)
    {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I4;
        arg.lVal = value;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        EXPECT_EQ(m_dispatch->Invoke(p.dispid, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
                  S_OK)
            << p.name;
    }
    LONG Get(const Param& p)
    {
        VARIANT result;
        VariantInit(&result);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        EXPECT_EQ(m_dispatch->Invoke(p.dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
                  S_OK)
            << p.name;
        VARIANT asLong;
        VariantInit(&asLong);
        EXPECT_EQ(VariantChangeType(&asLong, &result, 0, VT_I4), S_OK) << p.name;
        VariantClear(&result);
        return asLong.lVal;
    }

private:
    IDispatch* m_dispatch = nullptr;
    IQMMCommon* m_common = nullptr;
};

class DescriptionTest : public ServerTest {};

TEST_F(DescriptionTest, TheTypeLibraryDescribesEveryRow)
{
    const TypeLibDesc& lib = KaleidosTypeLib();
    for (const Effect* e : kaleidos_desc::kEffects) {
        SCOPED_TRACE(e->name);
        const TypeDesc* iface = lib.Find(e->Iid());
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->name, e->interfaceName);
        std::vector<const MemberDesc*> properties;
        for (const MemberDesc& m : iface->members)
            if (m.kind != MemberKind::Method) properties.push_back(&m);
        // A get and a put per row, in row order.
        ASSERT_EQ(properties.size(), 2 * e->params.size());
        for (size_t r = 0; r < e->params.size(); ++r) {
            const Param& p = e->params[r];
            for (const MemberDesc* m : {properties[2 * r], properties[2 * r + 1]}) {
                EXPECT_EQ(m->name, p.name);
                EXPECT_EQ(m->dispid, p.dispid) << p.name;
                EXPECT_EQ(m->help, p.help) << p.name;
                EXPECT_EQ(m->typeName, p.typeName ? p.typeName : "") << p.name;
            }
            EXPECT_EQ(properties[2 * r]->resultType, p.kind == Kind::Flag ? VT_BOOL : VT_I4) << p.name;
        }
        const TypeDesc* coclass = lib.Find(e->Clsid());
        ASSERT_NE(coclass, nullptr);
        EXPECT_EQ(coclass->name, e->coclassName);
        EXPECT_EQ(coclass->help, e->displayName);
    }
}

// A new filter holds the defaults; the memory form gives them in the stored
// order, and the registry under the described key names.
TEST_F(DescriptionTest, StoredKeysOrderAndDefaults)
{
    for (const Effect* e : kaleidos_desc::kEffects) {
        SCOPED_TRACE(e->name);
        Filter f(*e);
        ASSERT_TRUE(f.Ok());
        LONG size = 0;
        ASSERT_EQ(f.Common()->WriteToMemory(nullptr, &size), S_OK);
        ASSERT_EQ(size, static_cast<LONG>(4 * e->params.size()));
        std::vector<char> block(static_cast<size_t>(size));
        ASSERT_EQ(f.Common()->WriteToMemory(block.data(), &size), S_OK);
        for (size_t i = 0; i < e->storedOrder.size(); ++i) {
            const Param& p = e->params[e->storedOrder[i]];
            int32_t stored = 0;
            std::memcpy(&stored, block.data() + 4 * i, 4);
            EXPECT_EQ(stored, p.defaultValue) << p.key;
        }

        ASSERT_EQ(f.Common()->CommitSettings(), S_OK);
        for (const Param& p : e->params) {
            const auto text = ReadValue(HKEY_CURRENT_USER, e->settingsKey, p.key);
            ASSERT_TRUE(text.has_value()) << p.key;
            EXPECT_EQ(std::stol(*text), p.defaultValue) << p.key;
        }
    }
}

// Fixed ranges clamp at both ends; the frame-bound ones at the default
// geometry. The area edges bound one another, so only the ends that do not
// depend on the partner edge are checked: Left and Top from below, Right and
// Bottom from above.
TEST_F(DescriptionTest, PutsClampToTheDescribedRange)
{
    for (const Effect* e : kaleidos_desc::kEffects) {
        SCOPED_TRACE(e->name);
        Filter f(*e);
        ASSERT_TRUE(f.Ok());
        for (const Param& p : e->params) {
            if (!p.clamped) continue;
            const kaleidos_desc::Range r =
                kaleidos_desc::RangeAt(p, kaleidos_desc::kDefaultFrameWidth, kaleidos_desc::kDefaultFrameHeight);
            const std::string name = p.name;
            const bool area = kaleidos_desc::IsCommonRow(p);
            const bool low = !area || name == "Left" || name == "Top";
            const bool high = !area || name == "Right" || name == "Bottom";
            if (low) {
                f.Put(p, r.minimum - 1);
                EXPECT_EQ(f.Get(p), r.minimum) << name << " below its minimum";
                f.Put(p, r.minimum);
                EXPECT_EQ(f.Get(p), r.minimum) << name;
            }
            if (high) {
                f.Put(p, r.maximum + 1);
                EXPECT_EQ(f.Get(p), r.maximum) << name << " above its maximum";
                f.Put(p, r.maximum);
                EXPECT_EQ(f.Get(p), r.maximum) << name;
            }
        }
    }
}

// Flags store 0 or 1 and read back as VARIANT_TRUE or VARIANT_FALSE;
// colours are kept as given; an enumeration's unknown value is ignored or
// taken as the default, as its row says.
TEST_F(DescriptionTest, FlagsColoursAndEnumerationsFollowTheirKind)
{
    for (const Effect* e : kaleidos_desc::kEffects) {
        SCOPED_TRACE(e->name);
        Filter f(*e);
        ASSERT_TRUE(f.Ok());
        for (const Param& p : e->params) {
            switch (p.kind) {
                case Kind::Flag:
                    f.Put(p, 7);
                    EXPECT_EQ(f.Get(p), VARIANT_TRUE) << p.name;
                    f.Put(p, 0);
                    EXPECT_EQ(f.Get(p), VARIANT_FALSE) << p.name;
                    break;
                case Kind::Color:
                    f.Put(p, 0x00123456);
                    EXPECT_EQ(f.Get(p), 0x00123456) << p.name;
                    break;
                case Kind::Enumeration: {
                    const LONG last = p.values.back().value;
                    f.Put(p, last);
                    EXPECT_EQ(f.Get(p), last) << p.name;
                    f.Put(p, 3);  // no enumeration has a 3
                    EXPECT_EQ(f.Get(p), p.other == kaleidos_desc::OtherValue::Ignored ? last : p.defaultValue)
                        << p.name;
                    break;
                }
                case Kind::Integer: break;
            }
        }
    }
}

// A value each row can hold as given, mostly different from row to row, so
// a record that reads its fields in another order shows it.
LONG Distinct(const Param& p, size_t row)
{
    const std::string name = p.name;
    if (name == "Left" || name == "Top") return 2 + static_cast<LONG>(row);
    if (name == "Right" || name == "Bottom") return 400 + static_cast<LONG>(row);
    switch (p.kind) {
        case Kind::Flag: return static_cast<LONG>(row % 2);
        case Kind::Enumeration: return p.values[row % p.values.size()].value;
        case Kind::Color: return 0x00010203 * static_cast<LONG>(row + 1);
        case Kind::Integer: break;
    }
    const kaleidos_desc::Range r =
        kaleidos_desc::RangeAt(p, kaleidos_desc::kDefaultFrameWidth, kaleidos_desc::kDefaultFrameHeight);
    return std::min(r.maximum, r.minimum + 1 + static_cast<LONG>(row));
}

// The page reads every row into the record place the description's page
// order gives it.
TEST_F(DescriptionTest, PagesReadTheirRecordsInTheDescribedOrder)
{
    for (const Effect* e : kaleidos_desc::kEffects) {
        SCOPED_TRACE(e->name);
        Filter f(*e);
        ASSERT_TRUE(f.Ok());
        // The far edges first, so the near ones are taken as given.
        std::vector<size_t> rows;
        for (const char* edge : {"Right", "Bottom"}) rows.push_back(static_cast<size_t>(e->IndexOf(edge)));
        for (size_t r = 0; r < e->params.size(); ++r)
            if (std::string(e->params[r].name) != "Right" && std::string(e->params[r].name) != "Bottom")
                rows.push_back(r);
        for (size_t r : rows) f.Put(e->params[r], Distinct(e->params[r], r));

        IClassFactory* factory = nullptr;
        ASSERT_EQ(DllGetClassObject(e->PageClsid(), IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IPropertyPage* page = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
        factory->Release();
        IUnknown* object = f.Unknown();
        ASSERT_EQ(page->SetObjects(1, &object), S_OK);
        const auto* base = dynamic_cast<CQEffectPageBase*>(page);
        ASSERT_NE(base, nullptr);
        const PageRecord& record = base->Applied();
        size_t flags = 0;
        for (size_t r = 0; r < e->params.size(); ++r) {
            const Param& p = e->params[r];
            const size_t i = RecordIndex(*e, r);
            if (p.kind == Kind::Flag) {
                ++flags;
                ASSERT_LT(i, record.flags.size()) << p.name;
                EXPECT_EQ(record.flags[i], Distinct(p, r) ? VARIANT_TRUE : VARIANT_FALSE) << p.name;
            } else {
                ASSERT_LT(i, record.values.size()) << p.name;
                EXPECT_EQ(record.values[i], Distinct(p, r)) << p.name;
            }
        }
        EXPECT_EQ(record.flags.size(), flags);
        EXPECT_EQ(record.values.size(), e->params.size() - flags);
        EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
        page->Release();
    }
}

}  // namespace
