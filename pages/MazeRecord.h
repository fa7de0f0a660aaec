// The Maze page's settings record, in record order.
#pragma once
#include "effects/IQMVMaze.h"
#include "pages/SettingsRecord.h"

struct MazePageSettings {
    VARIANT_BOOL Enabled, EffectAreaEnabled, CenterBreak;
    LONG Left, Top, Right, Bottom, Divisions;

    template <class Op>
    void Exchange(IQMVMaze* e, Op op)
    {
        using I = IQMVMaze;
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
        op(e, CenterBreak, &I::get_CenterBreak, &I::put_CenterBreak);
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
        op(e, Divisions, &I::get_Divisions, &I::put_Divisions);
    }
    void Read(IQMVMaze* e) { Exchange(e, settings_record::Read{}); }
    void Apply(IQMVMaze* e) { Exchange(e, settings_record::Write{}); }
    void Revert(IQMVMaze* e) { Exchange(e, settings_record::Write{}); }
};
