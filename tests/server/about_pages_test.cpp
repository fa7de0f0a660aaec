// Every effect's About class yields the one About page, which names the
// filter it is given.
#include <gtest/gtest.h>

#include "effects/Descriptions.h"
#include "effects/Rain.h"
#include "frame/ModuleIds.h"
#include "pages/About.h"
#include "server/Exports.h"

namespace {

// Gets each effect's About class object from the module, creates a page with it and checks the
// page's type. Every page is then given a rain filter, whichever effect its class belongs to, so
// the name it shows must come from the object and not from the class.
TEST(AboutPages, EveryAboutClassCreatesTheAboutPage)
{
    for (const kaleidos_desc::Effect* e : kaleidos_desc::kEffects) {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(DllGetClassObject(e->AboutClsid(), IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IPropertyPage* page = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
        factory->Release();
        ASSERT_NE(dynamic_cast<CAboutProperties*>(page), nullptr) << e->name;

        HRESULT hr = S_OK;
        auto* rain = new CQEffectFilter<CQRainFilter>(nullptr, &hr);
        // Keeps the filter alive until the page, released first, has let go of it.
        rain->AddRef();
        IUnknown* object = rain->GetInner();
        EXPECT_EQ(page->SetObjects(1, &object), S_OK);
        EXPECT_STREQ(dynamic_cast<CAboutProperties*>(page)->DisplayName(), "QUIL Video EFX Rain Filter");
        page->Release();
        rain->Release();
    }
}

}  // namespace
