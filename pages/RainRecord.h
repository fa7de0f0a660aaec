// The Rain page's settings record, in record order.
#pragma once
#include "effects/IQMVRain.h"
#include "pages/SettingsRecord.h"

struct RainPageSettings {
    VARIANT_BOOL Enabled, EffectAreaEnabled, RandomRain;
    LONG Left, Top, Right, Bottom, WaveSpeed, Density;

    template <class Op>
    void Exchange(IQMVRain* e, Op op)
    {
        using I = IQMVRain;
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
        op(e, RandomRain, &I::get_RandomRain, &I::put_RandomRain);
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
        op(e, WaveSpeed, &I::get_WaveSpeed, &I::put_WaveSpeed);
        op(e, Density, &I::get_Density, &I::put_Density);
    }
    void Read(IQMVRain* e) { Exchange(e, settings_record::Read{}); }
    void Apply(IQMVRain* e) { Exchange(e, settings_record::Write{}); }
    void Revert(IQMVRain* e) { Exchange(e, settings_record::Write{}); }
};
