// The Lens page's settings record, in record order.
#pragma once
#include "effects/IQMVLens.h"
#include "pages/SettingsRecord.h"

struct LensPageSettings {
    VARIANT_BOOL Enabled, EffectAreaEnabled, KeepOriginalSurroundings;
    LONG Left, Top, Right, Bottom, Refraction;

    template <class Op>
    void Exchange(IQMVLens* e, Op op)
    {
        using I = IQMVLens;
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
        op(e, KeepOriginalSurroundings, &I::get_KeepOriginalSurroundings, &I::put_KeepOriginalSurroundings);
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
        op(e, Refraction, &I::get_Refraction, &I::put_Refraction);
    }
    void Read(IQMVLens* e) { Exchange(e, settings_record::Read{}); }
    void Apply(IQMVLens* e) { Exchange(e, settings_record::Write{}); }
    void Revert(IQMVLens* e) { Exchange(e, settings_record::Write{}); }
};
