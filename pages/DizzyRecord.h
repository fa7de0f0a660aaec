// The Dizzy page's settings record, in record order.
#pragma once
#include "effects/IQMVDizzy.h"
#include "pages/EffectRecord.h"

// Adds zoom and rotation to the common page fields; Exchange visits flags, then the area, then
// these two values, matching the record's index order.
struct DizzyPageSettings : EffectPageFields<IQMVDizzy> {
    LONG ZoomLevel, RotationSpeed;

    template <class Op>
    void Exchange(IQMVDizzy* e, Op op)
    {
        using I = IQMVDizzy;
        ExchangeLeadingFlags(e, op);
        ExchangeArea(e, op);
        op(e, ZoomLevel, &I::get_ZoomLevel, &I::put_ZoomLevel);
        op(e, RotationSpeed, &I::get_RotationSpeed, &I::put_RotationSpeed);
    }
};
