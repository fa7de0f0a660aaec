// The fields every effect page's settings record starts with: Enabled and
// EffectAreaEnabled lead the flags, Left, Top, Right and Bottom lead the
// values. A page's record derives from this and lists, in its Exchange,
// the leading flags, its own flags, the area and then its own values.
#pragma once
#include "platform/com/types.h"

template <class I>
struct EffectPageFields {
    VARIANT_BOOL Enabled, EffectAreaEnabled;
    LONG Left, Top, Right, Bottom;

    template <class Op>
    void ExchangeLeadingFlags(I* e, Op& op)
    {
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
    }
    template <class Op>
    void ExchangeArea(I* e, Op& op)
    {
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
    }
};
