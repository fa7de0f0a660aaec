// Every effect's About class yields the one About page, which names the
// filter it is given.
#include <gtest/gtest.h>

#include "effects/Rain.h"
#include "frame/ModuleIds.h"
#include "pages/About.h"
#include "server/Exports.h"

namespace {

TEST(AboutPages, EveryAboutClassCreatesTheAboutPage)
{
    for (uint32_t k = kaleidos_ids::kAging; k <= kaleidos_ids::kBumpMap; ++k) {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(DllGetClassObject(kaleidos_ids::AboutPage(static_cast<kaleidos_ids::EffectIndex>(k)), IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)),
                  S_OK);
        IPropertyPage* page = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
        factory->Release();
        ASSERT_NE(dynamic_cast<CAboutProperties*>(page), nullptr) << k;

        HRESULT hr = S_OK;
        auto* rain = new CQRainFilter(nullptr, &hr);
        rain->AddRef();
        IUnknown* object = rain->GetInner();
        EXPECT_EQ(page->SetObjects(1, &object), S_OK);
        EXPECT_STREQ(dynamic_cast<CAboutProperties*>(page)->DisplayName(), "QUIL Video EFX Rain Filter");
        page->Release();
        rain->Release();
    }
}

}  // namespace
