// The Bump Map page's settings record, in record order. UseBuffer has no
// control; it rides along so that apply and revert write it back.
#pragma once
#include "effects/IQMVBumpMap.h"
#include "pages/SettingsRecord.h"

struct BumpMapPageSettings {
    VARIANT_BOOL Enabled, EffectAreaEnabled, UseBuffer, Invert;
    LONG Left, Top, Right, Bottom, LightAngle, Elevation, Depth, XOffset, YOffset, Ambient;

    template <class Op>
    void Exchange(IQMVBumpMap* e, Op op)
    {
        using I = IQMVBumpMap;
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
        op(e, UseBuffer, &I::get_UseBuffer, &I::put_UseBuffer);
        op(e, Invert, &I::get_Invert, &I::put_Invert);
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
        op(e, LightAngle, &I::get_LightAngle, &I::put_LightAngle);
        op(e, Elevation, &I::get_Elevation, &I::put_Elevation);
        op(e, Depth, &I::get_Depth, &I::put_Depth);
        op(e, XOffset, &I::get_XOffset, &I::put_XOffset);
        op(e, YOffset, &I::get_YOffset, &I::put_YOffset);
        op(e, Ambient, &I::get_Ambient, &I::put_Ambient);
    }
    void Read(IQMVBumpMap* e) { Exchange(e, settings_record::Read{}); }
    void Apply(IQMVBumpMap* e) { Exchange(e, settings_record::Write{}); }
    void Revert(IQMVBumpMap* e) { Exchange(e, settings_record::Write{}); }
};
