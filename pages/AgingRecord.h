// The Aging page's settings record, in record order. Colours are COLORREF
// values; MovieColors, PitsColorType and DustColorType hold the type library's
// enumeration values.
#pragma once
#include "effects/IQMVAging.h"
#include "pages/SettingsRecord.h"

// Carries the Aging filter's settings between this struct and the filter's interface. Exchange
// walks a single list that pairs a field with its getter and setter, and the operation handed to
// it decides the direction. Read fills the struct from the filter, while Apply and Revert push the
// struct back, so a revert depends on the caller holding the earlier values in this record.
struct AgingPageSettings {
    VARIANT_BOOL Enabled, EffectAreaEnabled, EnableMovieColors, EnableScratches, EnablePits, EnableDust, RandomDust,
        RandomDustDensity, AlwaysAddDust, RandomPits, RandomPitsDensity, AlwaysAddPits;
    LONG Left, Top, Right, Bottom, MaximumScratches, ScratchHeight, DustDensity, PitsDensity, DustColor, PitsColor,
        MovieColors, PitsColorType, DustColorType;

    // The operation sees the twelve flags first and then the thirteen LONG values, in declaration
    // order. A new setting needs a field and a line here; without the line it would be neither
    // read nor written.
    template <class Op>
    void Exchange(IQMVAging* e, Op op)
    {
        using I = IQMVAging;
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
        op(e, EnableMovieColors, &I::get_EnableMovieColors, &I::put_EnableMovieColors);
        op(e, EnableScratches, &I::get_EnableScratches, &I::put_EnableScratches);
        op(e, EnablePits, &I::get_EnablePits, &I::put_EnablePits);
        op(e, EnableDust, &I::get_EnableDust, &I::put_EnableDust);
        op(e, RandomDust, &I::get_RandomDust, &I::put_RandomDust);
        op(e, RandomDustDensity, &I::get_RandomDustDensity, &I::put_RandomDustDensity);
        op(e, AlwaysAddDust, &I::get_AlwaysAddDust, &I::put_AlwaysAddDust);
        op(e, RandomPits, &I::get_RandomPits, &I::put_RandomPits);
        op(e, RandomPitsDensity, &I::get_RandomPitsDensity, &I::put_RandomPitsDensity);
        op(e, AlwaysAddPits, &I::get_AlwaysAddPits, &I::put_AlwaysAddPits);
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
        op(e, MaximumScratches, &I::get_MaximumScratches, &I::put_MaximumScratches);
        op(e, ScratchHeight, &I::get_ScratchHeight, &I::put_ScratchHeight);
        op(e, DustDensity, &I::get_DustDensity, &I::put_DustDensity);
        op(e, PitsDensity, &I::get_PitsDensity, &I::put_PitsDensity);
        op(e, DustColor, &I::get_DustColor, &I::put_DustColor);
        op(e, PitsColor, &I::get_PitsColor, &I::put_PitsColor);
        // From here on the fields are LONG but the accessors use enumeration types, so the
        // operation must convert between the two.
        op(e, MovieColors, &I::get_MovieColors, &I::put_MovieColors);
        op(e, PitsColorType, &I::get_PitsColorType, &I::put_PitsColorType);
        op(e, DustColorType, &I::get_DustColorType, &I::put_DustColorType);
    }
    void Read(IQMVAging* e) { Exchange(e, settings_record::Read{}); }
    void Apply(IQMVAging* e) { Exchange(e, settings_record::Write{}); }
    // Same write as Apply: what differs is the record it is called on, not the calls made.
    void Revert(IQMVAging* e) { Exchange(e, settings_record::Write{}); }
};
