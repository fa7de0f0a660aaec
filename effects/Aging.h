// The Aging filter: movie colours, drifting scratches, pits and dust, with
// state carried from frame to frame and random numbers from one generator.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/EffectSupport.h"
#include "effects/IQMVAging.h"
#include "effects/Random.h"

// Ages video to look like worn film in four passes: movie colours, scratches, pits and dust.
// Clients change settings through COM properties kept in atomics, and the passes of a frame work
// from a Params copy of them and a Region. StartStreaming has to come before the frames to be
// aged, since the passes lean on per-stream state. The scratch slots, burst values and random
// generator are plain members carried between frames, so one frame's result depends on those
// before it. Defaults come from the kaleidos_desc::aging table by row.
class CQAgingFilter : public CQEffectFilterBase<CQAgingFilter, IQMVAging, kaleidos_desc::kAging> {
    using Row = kaleidos_desc::aging::Row;

public:
    static constexpr LONG kScratchSlots = 100;
    // Ties the array size to the property's range: the table allows up to 100 scratches and there
    // are 100 slots, so raising the table's maximum alone stops the build instead of letting a
    // pass index past m_scratches.
    static_assert(kaleidos_desc::aging::kParams[Row::MaximumScratches].maximum <= kScratchSlots);
    // Read from the dust row only. The pits row sets its own maximum, which is also 100, and
    // changing that one does not change this constant.
    static constexpr LONG kMaxDensity = kaleidos_desc::aging::kParams[Row::DustDensity].maximum;
    static constexpr LONG kDefaultDustColor = kaleidos_desc::aging::kOriginalDustColor;
    static constexpr LONG kDefaultPitsColor = kaleidos_desc::aging::kOriginalPitsColor;

    // One scratch slot; life 0 means free. Positions are columns x 256.
    struct Scratch {
        LONG life = 0;
        // Column 10 is held as 2560 and column 10.5 as 2688, which lets a scratch move by less
        // than a column per frame. From column 8,388,608 on, the scaled value would no longer fit
        // a 32-bit LONG, hence the 64-bit type.
        int64_t position = 0;
        LONG drift = 0;
        LONG startOffset = 0;
    };

    // IQMVAging (the common properties come from CQEffectProperties).
    HRESULT get_MovieColors(MOVIE_COLORS* value) override;
    // The mode is kept as an atomic LONG like the other settings, so that kFields can point to it;
    // the enum type exists only at the interface.
    HRESULT put_MovieColors(MOVIE_COLORS value) override;
    // Flags are held as LONG too, so GetFlag and PutFlag stand between the field and VARIANT_BOOL,
    // whose true value is -1 and not 1.
    HRESULT get_EnableMovieColors(VARIANT_BOOL* value) override { return GetFlag(m_enableMovieColors, value); }
    HRESULT put_EnableMovieColors(VARIANT_BOOL value) override { return PutFlag(m_enableMovieColors, value); }
    HRESULT get_EnableScratches(VARIANT_BOOL* value) override { return GetFlag(m_enableScratches, value); }
    HRESULT put_EnableScratches(VARIANT_BOOL value) override { return PutFlag(m_enableScratches, value); }
    HRESULT get_MaximumScratches(LONG* value) override { return GetLong(m_maximumScratches, value); }
    // Passing the row ties the setter to its table entry, here 0 to 100, so a new range belongs in
    // kParams and not in this class.
    HRESULT put_MaximumScratches(LONG value) override { return PutRow(m_maximumScratches, value, Row::MaximumScratches); }
    HRESULT get_ScratchHeight(LONG* value) override { return GetLong(m_scratchHeight, value); }
    // Not a plain PutRow call like the scratch count: the row for this setting is bound to the
    // frame height instead of a fixed maximum.
    HRESULT put_ScratchHeight(LONG value) override;
    HRESULT get_EnableDust(VARIANT_BOOL* value) override { return GetFlag(m_enableDust, value); }
    HRESULT put_EnableDust(VARIANT_BOOL value) override { return PutFlag(m_enableDust, value); }
    HRESULT get_RandomDust(VARIANT_BOOL* value) override { return GetFlag(m_randomDust, value); }
    HRESULT put_RandomDust(VARIANT_BOOL value) override { return PutFlag(m_randomDust, value); }
    HRESULT get_RandomDustDensity(VARIANT_BOOL* value) override { return GetFlag(m_randomDustDensity, value); }
    HRESULT put_RandomDustDensity(VARIANT_BOOL value) override { return PutFlag(m_randomDustDensity, value); }
    HRESULT get_DustDensity(LONG* value) override { return GetLong(m_dustDensity, value); }
    HRESULT put_DustDensity(LONG value) override { return PutRow(m_dustDensity, value, Row::DustDensity); }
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
    HRESULT put_PitsDensity(LONG value) override { return PutRow(m_pitsDensity, value, Row::PitsDensity); }
    HRESULT get_AlwaysAddPits(VARIANT_BOOL* value) override { return GetFlag(m_alwaysAddPits, value); }
    HRESULT put_AlwaysAddPits(VARIANT_BOOL value) override { return PutFlag(m_alwaysAddPits, value); }
    HRESULT get_DustColorType(NOISE_COLORS* value) override;
    HRESULT put_DustColorType(NOISE_COLORS value) override;
    HRESULT get_PitsColorType(NOISE_COLORS* value) override;
    HRESULT put_PitsColorType(NOISE_COLORS value) override;
    HRESULT get_PitsColor(LONG* value) override { return GetLong(m_pitsColor, value); }
    HRESULT put_PitsColor(LONG value) override;

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

    // Per-stream state, for tests and diagnostics.
    bool Streaming() const { return m_streaming; }
    // This and the other per-stream accessors touch members that are not atomic, so call them only
    // while no other thread is processing frames or starting or stopping the stream.
    LONG DensityUnit() const { return m_densityUnit; }
    LONG DustBurst() const { return m_dustBurst; }
    LONG PitBurst() const { return m_pitBurst; }
    // The index is not checked and must be 0 to 99. The reference is to the live slot, so a write
    // through it changes the filter's own state.
    Scratch& ScratchSlot(LONG i) { return m_scratches[i]; }
    // Returns the live generator, not a copy: a number drawn here is taken from the sequence the
    // passes use.
    CQRandom& Random() { return m_random; }

protected:
    using CQEffectFilterBase::CQEffectFilterBase;
    // Some limits can be settled only once the frame size is known: the default ScratchHeight of
    // 1600, for instance, exceeds the height of a 720-row frame.
    void ClampToFrame(LONG width, LONG height) override;
    void AfterLoad(bool complete) override;

private:
    struct Params;
    struct Region;

    // The movie colours in bands, then the other passes; `area` is null in
    // whole-frame mode.
    void RunPasses(const FrameBuffers& frame, const EffectArea* area, const Region& region, const Params& p);
    // Receives the frame and area as well, while the three passes below get only the region and
    // the settings.
    void MovieColors(const FrameBuffers& frame, const EffectArea* area, const Region& region, const Params& p);
    // This pass and the next two are non-const and share unsynchronised members such as m_random,
    // so they must not run at the same time as each other.
    void Scratches(const Region& region, const Params& p);
    // The remainder by width - 1 needs a width of at least 2: at 2 it divides by 1 and gives 0, at
    // 1 it would divide by zero. The same holds for the height, and kAging's minimum size rules
    // that case out.
    void Pits(const Region& region, const Params& p);
    void Dust(const Region& region, const Params& p);
    // Returned by value and handed on by const reference, so a setter called in mid-frame does not
    // change the settings between two passes. Atomics protect each setting on its own; they do not
    // make a change to two settings a single step.
    Params Snapshot() const;

    // Parameters, in the order of the filter's parameter block; the common
    // ones live in Common().
    std::atomic<LONG> m_enableMovieColors{Default(Row::EnableMovieColors)};
    std::atomic<LONG> m_enableScratches{Default(Row::EnableScratches)};
    std::atomic<LONG> m_enablePits{Default(Row::EnablePits)};
    std::atomic<LONG> m_enableDust{Default(Row::EnableDust)};
    std::atomic<LONG> m_randomDust{Default(Row::RandomDust)};
    std::atomic<LONG> m_randomDustDensity{Default(Row::RandomDustDensity)};
    std::atomic<LONG> m_alwaysAddDust{Default(Row::AlwaysAddDust)};
    std::atomic<LONG> m_randomPits{Default(Row::RandomPits)};
    std::atomic<LONG> m_randomPitsDensity{Default(Row::RandomPitsDensity)};
    std::atomic<LONG> m_alwaysAddPits{Default(Row::AlwaysAddPits)};
    std::atomic<LONG> m_movieColors{Default(Row::MovieColors)};
    std::atomic<LONG> m_maximumScratches{Default(Row::MaximumScratches)};
    std::atomic<LONG> m_scratchHeight{Default(Row::ScratchHeight)};
    std::atomic<LONG> m_dustDensity{Default(Row::DustDensity)};
    std::atomic<LONG> m_dustColorType{Default(Row::DustColorType)};
    std::atomic<LONG> m_pitsDensity{Default(Row::PitsDensity)};
    std::atomic<LONG> m_pitsColorType{Default(Row::PitsColorType)};
    std::atomic<LONG> m_dustColor{Default(Row::DustColor)};
    std::atomic<LONG> m_pitsColor{Default(Row::PitsColor)};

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
    // One sequence serves several passes, so adding, removing or reordering draws in one of them
    // shifts the numbers the later ones get and alters the picture.
    CQRandom m_random;

public:
    // Links 19 of the 25 table rows to members; the other six, Enabled, EffectAreaEnabled and the
    // four edges, are common properties. A new setting of this effect needs a row, a member and an
    // entry here. The array must stay below the members, because its initialiser can name only
    // what is already declared, and being public it lets outside code reach private fields through
    // the pointers.
    static constexpr OwnField<CQAgingFilter> kFields[] = {
        {Row::EnableMovieColors, &CQAgingFilter::m_enableMovieColors},
        {Row::EnableScratches, &CQAgingFilter::m_enableScratches},
        {Row::EnablePits, &CQAgingFilter::m_enablePits},
        {Row::EnableDust, &CQAgingFilter::m_enableDust},
        {Row::RandomDust, &CQAgingFilter::m_randomDust},
        {Row::RandomDustDensity, &CQAgingFilter::m_randomDustDensity},
        {Row::AlwaysAddDust, &CQAgingFilter::m_alwaysAddDust},
        {Row::RandomPits, &CQAgingFilter::m_randomPits},
        {Row::RandomPitsDensity, &CQAgingFilter::m_randomPitsDensity},
        {Row::AlwaysAddPits, &CQAgingFilter::m_alwaysAddPits},
        {Row::MovieColors, &CQAgingFilter::m_movieColors},
        {Row::MaximumScratches, &CQAgingFilter::m_maximumScratches},
        {Row::ScratchHeight, &CQAgingFilter::m_scratchHeight},
        {Row::DustDensity, &CQAgingFilter::m_dustDensity},
        {Row::DustColorType, &CQAgingFilter::m_dustColorType},
        {Row::PitsDensity, &CQAgingFilter::m_pitsDensity},
        {Row::PitsColorType, &CQAgingFilter::m_pitsColorType},
        {Row::DustColor, &CQAgingFilter::m_dustColor},
        {Row::PitsColor, &CQAgingFilter::m_pitsColor},
    };
};
