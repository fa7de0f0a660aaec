// The Aging filter: movie colours, drifting scratches, pits and dust, with
// state carried from frame to frame and random numbers from one generator.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/IQMVAging.h"
#include "effects/Random.h"
#include "frame/CommonImpl.h"
#include "frame/EffectFilter.h"
#include "frame/FilterDispatch.h"

class CQAgingFilter : public CQEFXCommon,
                      public CFilterDispatchImpl<CQEffectProperties<CQAgingFilter, IQMVAging>, &IID_IQMVAging>,
                      public CQDAVCmnImp {
public:
    static constexpr LONG kScratchSlots = 100;
    static constexpr LONG kMaxDensity = 100;
    static constexpr LONG kDefaultDustColor = 0x10101010;
    static constexpr LONG kDefaultPitsColor = static_cast<LONG>(0xC0C0C0C0u);

    // One scratch slot; life 0 means free. Positions are columns x 256.
    struct Scratch {
        LONG life = 0;
        int64_t position = 0;
        LONG drift = 0;
        LONG startOffset = 0;
    };

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQAgingFilter(IUnknown* outer, HRESULT* phr);
    ~CQAgingFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQMVAging (the common properties come from CQEffectProperties).
    HRESULT get_MovieColors(MOVIE_COLORS* value) override;
    HRESULT put_MovieColors(MOVIE_COLORS value) override;
    HRESULT get_EnableMovieColors(VARIANT_BOOL* value) override { return GetFlag(m_enableMovieColors, value); }
    HRESULT put_EnableMovieColors(VARIANT_BOOL value) override { return PutFlag(m_enableMovieColors, value); }
    HRESULT get_EnableScratches(VARIANT_BOOL* value) override { return GetFlag(m_enableScratches, value); }
    HRESULT put_EnableScratches(VARIANT_BOOL value) override { return PutFlag(m_enableScratches, value); }
    HRESULT get_MaximumScratches(LONG* value) override { return GetLong(m_maximumScratches, value); }
    HRESULT put_MaximumScratches(LONG value) override { return PutClamped(m_maximumScratches, value, 0, kScratchSlots); }
    HRESULT get_ScratchHeight(LONG* value) override { return GetLong(m_scratchHeight, value); }
    HRESULT put_ScratchHeight(LONG value) override;
    HRESULT get_EnableDust(VARIANT_BOOL* value) override { return GetFlag(m_enableDust, value); }
    HRESULT put_EnableDust(VARIANT_BOOL value) override { return PutFlag(m_enableDust, value); }
    HRESULT get_RandomDust(VARIANT_BOOL* value) override { return GetFlag(m_randomDust, value); }
    HRESULT put_RandomDust(VARIANT_BOOL value) override { return PutFlag(m_randomDust, value); }
    HRESULT get_RandomDustDensity(VARIANT_BOOL* value) override { return GetFlag(m_randomDustDensity, value); }
    HRESULT put_RandomDustDensity(VARIANT_BOOL value) override { return PutFlag(m_randomDustDensity, value); }
    HRESULT get_DustDensity(LONG* value) override { return GetLong(m_dustDensity, value); }
    HRESULT put_DustDensity(LONG value) override { return PutClamped(m_dustDensity, value, 0, kMaxDensity); }
    HRESULT get_AlwaysAddDust(VARIANT_BOOL* value) override { return GetFlag(m_alwaysAddDust, value); }
    HRESULT put_AlwaysAddDust(VARIANT_BOOL value) override { return PutFlag(m_alwaysAddDust, value); }
    HRESULT get_DustColor(LONG* value) override { return GetLong(m_dustColor, value); }
    HRESULT put_DustColor(LONG value) override;
    HRESULT get_EnablePits(VARIANT_BOOL* value) override { return GetFlag(m_enablePits, value); }
    HRESULT put_EnablePits(VARIANT_BOOL value) override { return PutFlag(m_enablePits, value); }
    HRESULT get_RandomPits(VARIANT_BOOL* value) override { return GetFlag(m_randomPits, value); }
    HRESULT put_RandomPits(VARIANT_BOOL value) override { return PutFlag(m_randomPits, value); }
    HRESULT get_RandomPitsDensity(VARIANT_BOOL* value) override { return GetFlag(m_randomPitsDensity, value); }
    HRESULT put_RandomPitsDensity(VARIANT_BOOL value) override { return PutFlag(m_randomPitsDensity, value); }
    HRESULT get_PitsDensity(LONG* value) override { return GetLong(m_pitsDensity, value); }
    HRESULT put_PitsDensity(LONG value) override { return PutClamped(m_pitsDensity, value, 0, kMaxDensity); }
    HRESULT get_AlwaysAddPits(VARIANT_BOOL* value) override { return GetFlag(m_alwaysAddPits, value); }
    HRESULT put_AlwaysAddPits(VARIANT_BOOL value) override { return PutFlag(m_alwaysAddPits, value); }
    HRESULT get_DustColorType(NOISE_COLORS* value) override;
    HRESULT put_DustColorType(NOISE_COLORS value) override;
    HRESULT get_PitsColorType(NOISE_COLORS* value) override;
    HRESULT put_PitsColorType(NOISE_COLORS value) override;
    HRESULT get_PitsColor(LONG* value) override { return GetLong(m_pitsColor, value); }
    HRESULT put_PitsColor(LONG value) override;

    HRESULT Serialize(CQWArchive& archive) override;

    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

    // Per-stream state, for tests and diagnostics.
    bool Streaming() const { return m_streaming; }
    LONG DensityUnit() const { return m_densityUnit; }
    LONG DustBurst() const { return m_dustBurst; }
    LONG PitBurst() const { return m_pitBurst; }
    Scratch& ScratchSlot(LONG i) { return m_scratches[i]; }
    CQRandom& Random() { return m_random; }

protected:
    const char* DisplayName() const override;
    const CLSID* PropertyPages(ULONG* count) const override;
    void ClampToFrame(LONG width, LONG height) override;

private:
    struct Params;
    struct Region;

    void RunPasses(const Region& region, const Params& p);
    void MovieColors(const Region& region, const Params& p);
    void Scratches(const Region& region, const Params& p);
    void Pits(const Region& region, const Params& p);
    void Dust(const Region& region, const Params& p);
    Params Snapshot() const;

    // Parameters, in the order of the filter's parameter block; the common
    // ones live in Common().
    std::atomic<LONG> m_enableMovieColors{1};
    std::atomic<LONG> m_enableScratches{1};
    std::atomic<LONG> m_enablePits{1};
    std::atomic<LONG> m_enableDust{1};
    std::atomic<LONG> m_randomDust{1};
    std::atomic<LONG> m_randomDustDensity{1};
    std::atomic<LONG> m_alwaysAddDust{0};
    std::atomic<LONG> m_randomPits{1};
    std::atomic<LONG> m_randomPitsDensity{1};
    std::atomic<LONG> m_alwaysAddPits{0};
    std::atomic<LONG> m_movieColors{COLOR_ALL};
    std::atomic<LONG> m_maximumScratches{2};
    std::atomic<LONG> m_scratchHeight{1600};
    std::atomic<LONG> m_dustDensity{1};
    std::atomic<LONG> m_dustColorType{NOISE_ORIGINAL};
    std::atomic<LONG> m_pitsDensity{1};
    std::atomic<LONG> m_pitsColorType{NOISE_ORIGINAL};
    std::atomic<LONG> m_dustColor{kDefaultDustColor};
    std::atomic<LONG> m_pitsColor{kDefaultPitsColor};

    // Per-stream state: touched by the streaming thread and by
    // StartStreaming/StopStreaming only. Without it frames pass through.
    bool m_streaming = false;
    LONG m_densityUnit = 1;
    LONG m_columnSteps[8] = {};
    LONG m_rowSteps[8] = {};
    LONG m_dustBurst = 0;
    LONG m_pitBurst = 0;
    // Scratches outlive a stream: they carry on when streaming restarts.
    Scratch m_scratches[kScratchSlots];
    CQRandom m_random;
};
