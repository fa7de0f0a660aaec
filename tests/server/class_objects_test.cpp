// Class objects over the template table, the factory's creation rules and
// the module's unload answer.
#include <string>

#include <gtest/gtest.h>

#include "effects/Descriptions.h"
#include "frame/IQMAVBase.h"
#include "frame/ModuleIds.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/media/interfaces.h"
#include "server/Exports.h"
#include "server/Templates.h"
#include "server_fixtures.h"

namespace {

// Exercises the module's COM entry points from lookup by class id to creation and release. Most
// tests take a factory from Factory, which passes its reference to the caller, then create objects
// and compare result codes, output pointers and counts. Live factories and objects keep the module
// from unloading, so a test must release all it obtained: the unload test starts by expecting
// nothing alive.
IClassFactory* Factory(REFCLSID clsid)
{
    IClassFactory* f = nullptr;
    EXPECT_EQ(DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    return f;
}

}  // namespace

// Order, names and identifiers of all 21 entries, each with its creation
// function: three entries per effect, in the descriptions' order, the ids
// of the effect at position k at 4k + 1 to 4k + 3 from the base.
TEST(TemplateTable, OrderNamesAndIdentifiers)
{
    // The loop indexes entries 0 to 20, so a table of another size must stop the test here.
    ASSERT_EQ(g_cTemplates, 21);
    ASSERT_EQ(kaleidos_desc::kEffectCount, 7u);
    for (uint32_t k = 0; k < 7; ++k) {
        const std::string filter = kaleidos_desc::kEffects[k]->displayName;
        const std::string names[3] = {filter, filter + " Property Page", "About " + filter};
        // Ids step by four and entries by three: the effect at k = 2 has ids 9, 10 and 11 from the
        // base but table entries 6, 7 and 8.
        const GUID ids[3] = {kaleidos_ids::FromBase(4 * k + 1), kaleidos_ids::FromBase(4 * k + 2),
                             kaleidos_ids::FromBase(4 * k + 3)};
        for (int j = 0; j < 3; ++j) {
            const CFactoryTemplate& t = g_Templates[3 * k + j];
            SCOPED_TRACE(names[j]);
            EXPECT_EQ(Utf16ToUtf8(t.m_Name), names[j]);
            EXPECT_EQ(*t.m_ClsID, ids[j]);
            EXPECT_EQ(t.m_lpfnInit, nullptr);
            EXPECT_NE(t.m_lpfnNew, nullptr);
            // Only the filter's entry carries filter setup data; the two pages have none.
            EXPECT_EQ(t.m_pAMovieSetup_Filter != nullptr, j == 0);
            if (j == 0) {
                ASSERT_NE(t.m_lpfnNew, nullptr);
                // The setup data holds a class id and a name of its own, which must agree with
                // those of the table entry.
                EXPECT_EQ(*t.m_pAMovieSetup_Filter->clsID, ids[0]);
                EXPECT_EQ(Utf16ToUtf8(t.m_pAMovieSetup_Filter->strName), filter);
            }
        }
    }
}

// Adds nothing to ServerTest; it gives these tests a suite name of their own.
class ClassObjectTest : public ServerTest {};

// Each creatable entry hands out a factory that creates an object of its
// class; a filter reports the template's name as its display name.
TEST_F(ClassObjectTest, EveryCreatableEntryCreatesItsClass)
{
    for (const CFactoryTemplate& t : g_Templates) {
        if (!t.m_lpfnNew) continue;
        SCOPED_TRACE(Utf16ToUtf8(t.m_Name));
        IClassFactory* f = Factory(*t.m_ClsID);
        ASSERT_NE(f, nullptr);
        IUnknown* object = nullptr;
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        ASSERT_NE(object, nullptr);
        // The setup data marks the entry as a filter, so only filters are asked for IQMAVBase.
        if (t.m_pAMovieSetup_Filter) {
            IQMAVBase* base = nullptr;
            ASSERT_EQ(object->QueryInterface(IID_IQMAVBase, reinterpret_cast<void**>(&base)), S_OK);
            BSTR name = nullptr;
            ASSERT_EQ(base->GetDisplayName(&name), S_OK);
            EXPECT_EQ(BstrToUtf8(name), Utf16ToUtf8(t.m_Name));
            SysFreeString(name);
            // This reference has to go first, or the object's count could not reach zero in the
            // check that follows.
            base->Release();
        }
        // A count of zero shows that creation and the queries left no extra reference behind.
        EXPECT_EQ(object->Release(), 0u);
        EXPECT_EQ(f->Release(), 0u);
    }
}

TEST_F(ClassObjectTest, LookupAnswers)
{
    // Starts as a non-null value, so that a null afterwards proves the failing call cleared it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_QMVAging, IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    p = reinterpret_cast<void*>(1);
    // The table's ids end at 4 * 6 + 3 = 27 from the base, so 99 belongs to no class.
    EXPECT_EQ(DllGetClassObject(kaleidos_ids::FromBase(99), IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_QMVAging, IID_IClassFactory, nullptr), E_POINTER);
    // Entries without a creation function are not handed out.
    for (const CFactoryTemplate& t : g_Templates) {
        if (t.m_lpfnNew) continue;
        EXPECT_EQ(DllGetClassObject(*t.m_ClsID, IID_IUnknown, &p), CLASS_E_CLASSNOTAVAILABLE);
    }

    IClassFactory* f = nullptr;
    // The pointer was asked for as IUnknown, and only QueryInterface and Release are called
    // through it.
    ASSERT_EQ(DllGetClassObject(CLSID_QMVAging, IID_IUnknown, reinterpret_cast<void**>(&f)), S_OK);
    IUnknown* same = nullptr;
    EXPECT_EQ(f->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&same)), S_OK);
    EXPECT_EQ(f->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(f->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Released before f, so that the last release can return zero.
    same->Release();
    EXPECT_EQ(f->Release(), 0u);
}

TEST_F(ClassObjectTest, AggregationNeedsTheInnerUnknown)
{
    IClassFactory* f = Factory(CLSID_QMVLens);
    // Taken while the factory is alive, so an unchanged count means that no object was left
    // behind.
    const LONG before = ModuleObjects::Count();
    IUnknown* outer = f;  // any unknown will do: nothing is created
    void* p = reinterpret_cast<void*>(1);
    // An outer object must receive the inner object's own IUnknown, so a request to aggregate with
    // any other interface is refused.
    EXPECT_EQ(f->CreateInstance(outer, IID_IBaseFilter, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ModuleObjects::Count(), before);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    f->Release();
}

// The factory's handling of what a creation function returns.
namespace {
// A creation function is a plain function pointer and cannot carry state, so the test passes each
// case to FakeCreate through these globals and must set both before CreateInstance.
HRESULT g_createResult;
bool g_createObject;
CUnknown* FakeCreate(IUnknown* outer, HRESULT* phr)
{
    // The factory must hand over S_OK, so a creation function has to write the result only when it
    // fails.
    EXPECT_EQ(*phr, S_OK);
    *phr = g_createResult;
    return g_createObject ? new CUnknown("fake", outer) : nullptr;
}
}  // namespace

TEST_F(ClassObjectTest, CreationFunctionResults)
{
    // The fake table goes straight to GetClassObjectFromTemplates, so this id need not be in the
    // module's own table.
    const CLSID clsid = kaleidos_ids::FromBase(200);
    const CFactoryTemplate fake[] = {{u"fake", &clsid, FakeCreate, nullptr, nullptr}};
    struct Case {
        bool object;
        HRESULT created;
        HRESULT expected;
    };
    const Case cases[] = {
        {false, S_OK, E_OUTOFMEMORY},       // null without a failure code
        {false, E_ACCESSDENIED, E_ACCESSDENIED},
        {true, E_UNEXPECTED, E_UNEXPECTED}, // built, then reported a failure: destroyed
        {true, S_OK, S_OK},
    };
    for (const Case& c : cases) {
        g_createObject = c.object;
        g_createResult = c.created;
        IClassFactory* f = nullptr;
        ASSERT_EQ(GetClassObjectFromTemplates(fake, 1, clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
        // Counted with the factory alive and no fake built yet. The same count at the end shows
        // that the fake is gone, whether the test released it or the factory dropped it after a
        // reported failure.
        const LONG before = ModuleObjects::Count();
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(f->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), c.expected);
        if (c.expected == S_OK) {
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->Release(), 0u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
        EXPECT_EQ(ModuleObjects::Count(), before);
        f->Release();
    }
}

// Locks and live objects (the factory itself among them) keep the module.
TEST_F(ClassObjectTest, UnloadWaitsForLocksAndObjects)
{
    // Everything below assumes that no lock or object is left from before.
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    IClassFactory* f = Factory(CLSID_QMVMaze);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(f->LockServer(TRUE), S_OK);
    f->Release();
    // With the factory released, only the lock still holds the module.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    f = Factory(CLSID_QMVMaze);
    // The lock is dropped through a different factory object than the one that took it, so locks
    // count for the module and not for one factory.
    EXPECT_EQ(f->LockServer(FALSE), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    f->Release();
    // The lock and the factory are both gone, so the created object alone keeps the module loaded.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    object->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}
