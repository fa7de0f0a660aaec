// The Bump Map page's settings record, in record order. UseBuffer has no
// control; it rides along so that apply and revert write it back.
#pragma once
#include "effects/IQMVBumpMap.h"
#include "pages/EffectRecord.h"

struct BumpMapPageSettings : EffectPageFields<IQMVBumpMap> {
    VARIANT_BOOL UseBuffer, Invert;
    LONG LightAngle, Elevation, Depth, XOffset, YOffset, Ambient;

    template <class Op>
    void Exchange(IQMVBumpMap* e, Op op)
    {
        using I = IQMVBumpMap;
        ExchangeLeadingFlags(e, op);
        op(e, UseBuffer, &I::get_UseBuffer, &I::put_UseBuffer);
        op(e, Invert, &I::get_Invert, &I::put_Invert);
        ExchangeArea(e, op);
        op(e, LightAngle, &I::get_LightAngle, &I::put_LightAngle);
        op(e, Elevation, &I::get_Elevation, &I::put_Elevation);
        op(e, Depth, &I::get_Depth, &I::put_Depth);
        op(e, XOffset, &I::get_XOffset, &I::put_XOffset);
        op(e, YOffset, &I::get_YOffset, &I::put_YOffset);
        op(e, Ambient, &I::get_Ambient, &I::put_Ambient);
    }
};
