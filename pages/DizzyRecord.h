// The Dizzy page's settings record, in record order.
#pragma once
#include "effects/IQMVDizzy.h"
#include "pages/SettingsRecord.h"

struct DizzyPageSettings {
    VARIANT_BOOL Enabled, EffectAreaEnabled;
    LONG Left, Top, Right, Bottom, ZoomLevel, RotationSpeed;

    template <class Op>
    void Exchange(IQMVDizzy* e, Op op)
    {
        using I = IQMVDizzy;
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
        op(e, ZoomLevel, &I::get_ZoomLevel, &I::put_ZoomLevel);
        op(e, RotationSpeed, &I::get_RotationSpeed, &I::put_RotationSpeed);
    }
    void Read(IQMVDizzy* e) { Exchange(e, settings_record::Read{}); }
    void Apply(IQMVDizzy* e) { Exchange(e, settings_record::Write{}); }
    void Revert(IQMVDizzy* e) { Exchange(e, settings_record::Write{}); }
};
