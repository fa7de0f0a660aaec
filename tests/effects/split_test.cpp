// Every effect gives the same bytes however its frames are split across
// threads and whichever instruction set its routines run on: each frame of a
// short clip, at odd sizes, whole-frame and in an effect area, against the
// run on one thread with the plain routines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clip_frames.h"
#include "effect_fixtures.h"
#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Dizzy.h"
#include "effects/GlassTile.h"
#include "effects/Lens.h"
#include "effects/Maze.h"
#include "effects/Rain.h"
#include "platform/parallel/isa.h"
#include "platform/parallel/pool.h"

namespace {

constexpr int kFrames = 4;

struct EffectCase {
    const char* name;
    CUnknown* (*create)(IUnknown*, HRESULT*);
    // Sets the effect's own parameters away from where they make little work.
    std::function<void(CQEFXCommon*)> configure;
    // Whether the routines work without streaming state (and so with no
    // room set aside for their maps).
    bool stateless;
};

template <class Filter>
Filter* As(CQEFXCommon* f)
{
    return dynamic_cast<Filter*>(f);
}

const EffectCase kEffects[] = {
    {"Aging", CQAgingFilter::CreateInstance, [](CQEFXCommon* f) { As<CQAgingFilter>(f)->put_MaximumScratches(100); },
     false},
    {"Aging luminance", CQAgingFilter::CreateInstance,
     [](CQEFXCommon* f) { As<CQAgingFilter>(f)->put_MovieColors(COLOR_LUMINANCE); }, false},
    {"Aging channel 2", CQAgingFilter::CreateInstance,
     [](CQEFXCommon* f) { As<CQAgingFilter>(f)->put_MovieColors(COLOR_CH2); }, false},
    {"BumpMap", CQBumpMapFilter::CreateInstance, [](CQEFXCommon* f) { As<CQBumpMapFilter>(f)->put_Ambient(90); },
     false},
    {"Dizzy", CQDizzyFilter::CreateInstance, [](CQEFXCommon* f) { As<CQDizzyFilter>(f)->put_ZoomLevel(40); }, false},
    {"GlassTile", CQGlassTileFilter::CreateInstance, [](CQEFXCommon* f) { As<CQGlassTileFilter>(f)->put_TileWidth(7); },
     true},
    {"Lens", CQLensFilter::CreateInstance, [](CQEFXCommon* f) { As<CQLensFilter>(f)->put_Refraction(37); }, true},
    {"Maze", CQMazeFilter::CreateInstance, [](CQEFXCommon* f) { As<CQMazeFilter>(f)->put_Divisions(11); }, true},
    {"Rain", CQRainFilter::CreateInstance,
     [](CQEFXCommon* f) {
         As<CQRainFilter>(f)->put_RandomRain(VARIANT_FALSE);
         As<CQRainFilter>(f)->put_Density(30);
     },
     false},
};

struct Geometry {
    LONG width, height;
    bool area;
};

// Large enough for several bands at every count, odd so that bands and
// rows end on odd pixels; and small enough that the wide routines hardly
// start before a row's last pixels.
const Geometry kGeometries[] = {{331, 197, false}, {331, 197, true}, {97, 61, false},
                                {97, 61, true},    {19, 13, false},  {19, 13, true}};

// The frames `effect` gives for the clip at `geometry`.
std::vector<std::vector<BYTE>> RunClip(const EffectCase& effect, const Geometry& g, bool stream)
{
    HRESULT hr = S_OK;
    auto* filter = dynamic_cast<CQEFXCommon*>(effect.create(nullptr, &hr));
    EXPECT_TRUE(filter);
    if (!filter) return {};
    filter->AddRef();
    CUpstreamPin upstream;
    EXPECT_EQ(ConnectRgb24(filter, upstream, g.width, g.height), S_OK);
    effect.configure(filter);
    if (g.area) {
        filter->SetEffectArea(g.width / 5, g.width - g.width / 4, g.height / 6, g.height - g.height / 3);
        filter->PutEffectAreaEnabled(VARIANT_TRUE);
    }
    if (stream) {
        EXPECT_EQ(filter->StartStreaming(), S_OK);
    }
    const LONG stride = Stride(g.width, 24);
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(g.height);
    TestSample in(bytes), out(bytes, 0xEE);
    std::vector<std::vector<BYTE>> frames;
    for (int i = 0; i < kFrames; ++i) {
        DrawClipFrame(in.data.data(), g.width, g.height, stride, i);
        EXPECT_EQ(filter->Transform(in.sample, out.sample), S_OK);
        frames.push_back(out.data);
    }
    if (stream) filter->StopStreaming();
    filter->GetPin(0)->Disconnect();
    filter->Release();
    return frames;
}

class SplitTest : public ::testing::Test {
protected:
    // Eight cores, whatever the machine has, so eight threads really run.
    void SetUp() override { OverrideCoreCount(8); }
    void TearDown() override
    {
        SetMaxThreads(0);
        OverrideCoreCount(0);
        ResetIsa();
    }
};

TEST_F(SplitTest, SameBytesAtEveryThreadCountAndInstructionSet)
{
    std::vector<Isa> sets = {Isa::Scalar};
    if (IsaSupported(Isa::Avx2)) sets.push_back(Isa::Avx2);
    for (const EffectCase& effect : kEffects) {
        for (const Geometry& g : kGeometries) {
            SCOPED_TRACE(::testing::Message() << effect.name << " " << g.width << "x" << g.height
                                              << (g.area ? " area" : " frame"));
            SetMaxThreads(1);
            ForceIsa(Isa::Scalar);
            const auto reference = RunClip(effect, g, true);
            ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));
            struct Variant {
                int threads;
                Isa isa;
                bool stream;
            };
            std::vector<Variant> variants;
            for (Isa isa : sets) {
                for (int threads : {1, 2, 3, 8}) variants.push_back({threads, isa, true});
            }
            // Without the room streaming sets aside, maps are worked out
            // pixel by pixel as the routines run.
            if (effect.stateless) variants.push_back({1, Isa::Scalar, false});
            for (const Variant& v : variants) {
                SetMaxThreads(v.threads);
                ForceIsa(v.isa);
                const auto frames = RunClip(effect, g, v.stream);
                ASSERT_EQ(frames.size(), reference.size());
                for (size_t i = 0; i < frames.size(); ++i) {
                    ASSERT_TRUE(frames[i] == reference[i])
                        << v.threads << " threads, " << IsaName(v.isa) << (v.stream ? "" : ", not streaming")
                        << ": frame " << i << " differs";
                }
            }
        }
    }
}

}  // namespace
