// The Rain filter: the picture seen through a water surface hit by raindrops.
// Drops start waves on a half-resolution height field; every pixel is taken
// from the input displaced by the slope of the water beneath it.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "effects/EffectSupport.h"
#include "effects/IQMVRain.h"
#include "effects/Random.h"

class CQRainFilter : public CQEffectFilterBase<CQRainFilter, IQMVRain, kaleidos_desc::kRain> {
    using Row = kaleidos_desc::rain::Row;

public:
    // The put ranges, which also bound the work of values taken as stored.
    static constexpr LONG kMinWaveSpeed = kaleidos_desc::rain::kParams[Row::WaveSpeed].minimum;
    static constexpr LONG kMaxWaveSpeed = kaleidos_desc::rain::kParams[Row::WaveSpeed].maximum;
    static constexpr LONG kMinDensity = kaleidos_desc::rain::kParams[Row::Density].minimum;
    static constexpr LONG kMaxDensity = kaleidos_desc::rain::kParams[Row::Density].maximum;

    // The state of the random showers; phases 0 pause, 1 shower start,
    // 2 swell, 3 hold, 4 ebb, 5 shower end.
    struct ShowerState {
        LONG counter = 0;    // frames left in the current phase
        LONG phase = 0;
        LONG step = 0;       // per-frame change of the probability or intensity
        LONG peak = 1;       // 2, 4, 8 or 16 during a shower
        LONG intensity = 1;  // drops per frame x 16
        LONG amplitude = 0;  // height of a drop's centre, 16.16
        uint32_t probability = 0;  // 24-bit drop threshold of phases 1 and 5
    };

    // IQMVRain (the common properties come from CQEffectProperties).
    HRESULT get_WaveSpeed(LONG* value) override { return GetLong(m_waveSpeed, value); }
    HRESULT put_WaveSpeed(LONG value) override { return PutRow(m_waveSpeed, value, Row::WaveSpeed); }
    HRESULT get_Density(LONG* value) override { return GetLong(m_density, value); }
    HRESULT put_Density(LONG value) override { return PutRow(m_density, value, Row::Density); }
    HRESULT get_RandomRain(VARIANT_BOOL* value) override { return GetFlag(m_randomRain, value); }
    HRESULT put_RandomRain(VARIANT_BOOL value) override;

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

    // The displacement a height difference gives: s x |s| for the signed byte
    // s held in bits 15..22 of the difference, cut to its low 8 bits.
    static int8_t Slope(int32_t difference);

    // Inspection of the per-stream state.
    LONG GridWidth() const { return m_gridWidth; }
    LONG GridHeight() const { return m_gridHeight; }
    const int32_t* CurrentGrid() const { return m_current; }
    const int8_t* DisplacementMap() const { return m_displacement.get(); }
    // The state the next frame starts from.
    ShowerState Shower() const;
    uint32_t GeneratorState() const { return m_random.State(); }

protected:
    using CQEffectFilterBase::CQEffectFilterBase;
    // Allocates the grid storage and displacement map for `cells` cells;
    // false when the memory is not there.
    virtual bool AllocateStreamState(size_t cells);

private:
    struct Params {
        LONG randomRain;
        LONG waveSpeed;
        LONG density;
    };
    Params Snapshot() const;
    bool StateFits(const FrameBuffers& frame) const;
    void ReleaseStreamState();
    void ResetShower();
    void Simulate(const Params& params);
    void FixedRain(LONG density);
    void RandomRain();
    void AdvancePhase();
    int32_t DrawAmplitude();
    void MakeDrop(int32_t amplitude);
    void Step();
    void ComputeDisplacement();
    // Renders the 2x2 blocks whose top-left pixel lies in the inclusive
    // ranges [x0, x1] x [y0, y1] of the view.
    void Render(const FrameBuffers& frame, LONG x0, LONG x1, LONG y0, LONG y1) const;

    std::atomic<LONG> m_randomRain{Default(Row::RandomRain)};
    std::atomic<LONG> m_waveSpeed{Default(Row::WaveSpeed)};
    std::atomic<LONG> m_density{Default(Row::Density)};

    // Set by a put that switches random rain on; the streaming thread resets
    // the showers before its next frame, so the two threads never share them.
    std::atomic<bool> m_showerResetPending{false};
    ShowerState m_shower;

    LONG m_gridWidth = 0;
    LONG m_gridHeight = 0;
    LONG m_streamWidth = 0;   // frame size the grids were made for
    LONG m_streamHeight = 0;
    std::unique_ptr<int32_t[]> m_grids;
    std::unique_ptr<int8_t[]> m_displacement;  // (dx, dy) per cell
    int32_t* m_current = nullptr;
    int32_t* m_previous = nullptr;
    int32_t* m_scratch = nullptr;

    CQRandom m_random;

public:
    static constexpr OwnField<CQRainFilter> kFields[] = {
        {Row::WaveSpeed, &CQRainFilter::m_waveSpeed},
        {Row::Density, &CQRainFilter::m_density},
        {Row::RandomRain, &CQRainFilter::m_randomRain},
    };
};
