// The Lens page's settings record, in record order.
#pragma once
#include "effects/IQMVLens.h"
#include "pages/EffectRecord.h"

// The struct's Exchange lists the fields for the accessor tables.
struct LensPageSettings : EffectPageFields<IQMVLens> {
    VARIANT_BOOL KeepOriginalSurroundings;
    LONG Refraction;

    // The order of the calls sets each field's index: after the shared flags and the area edges,
    // KeepOriginalSurroundings is flag 2 and Refraction value 4.
    template <class Op>
    void Exchange(IQMVLens* e, Op op)
    {
        using I = IQMVLens;
        ExchangeLeadingFlags(e, op);
        op(e, KeepOriginalSurroundings, &I::get_KeepOriginalSurroundings, &I::put_KeepOriginalSurroundings);
        ExchangeArea(e, op);
        op(e, Refraction, &I::get_Refraction, &I::put_Refraction);
    }
};
