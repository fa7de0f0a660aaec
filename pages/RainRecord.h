// The Rain page's settings record, in record order.
#pragma once
#include "effects/IQMVRain.h"
#include "pages/EffectRecord.h"

struct RainPageSettings : EffectPageFields<IQMVRain> {
    VARIANT_BOOL RandomRain;
    LONG WaveSpeed, Density;

    template <class Op>
    void Exchange(IQMVRain* e, Op op)
    {
        using I = IQMVRain;
        // Whichever op is passed, the filter's properties are visited in this order, with
        // RandomRain between the two shared groups; moving a line changes both reading and
        // writing.
        ExchangeLeadingFlags(e, op);
        op(e, RandomRain, &I::get_RandomRain, &I::put_RandomRain);
        ExchangeArea(e, op);
        op(e, WaveSpeed, &I::get_WaveSpeed, &I::put_WaveSpeed);
        op(e, Density, &I::get_Density, &I::put_Density);
    }
};
