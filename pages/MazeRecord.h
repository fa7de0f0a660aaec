// The Maze page's settings record, in record order.
#pragma once
#include "effects/IQMVMaze.h"
#include "pages/EffectRecord.h"

// Exchange fixes the record order that the page's tables index.
struct MazePageSettings : EffectPageFields<IQMVMaze> {
    VARIANT_BOOL CenterBreak;
    LONG Divisions;

    // CenterBreak follows the two shared flags as flag 2, and Divisions follows the four edges as
    // value 4.
    template <class Op>
    void Exchange(IQMVMaze* e, Op op)
    {
        using I = IQMVMaze;
        ExchangeLeadingFlags(e, op);
        op(e, CenterBreak, &I::get_CenterBreak, &I::put_CenterBreak);
        ExchangeArea(e, op);
        op(e, Divisions, &I::get_Divisions, &I::put_Divisions);
    }
};
