// The Glass Tile page's settings record. Connection reads and revert writes
// take TileWidth before TileHeight; apply writes TileHeight first.
#pragma once
#include "effects/IQMVGlassTile.h"
#include "pages/SettingsRecord.h"

struct GlassTilePageSettings {
    VARIANT_BOOL Enabled, EffectAreaEnabled;
    LONG Left, Top, Right, Bottom, TileHeight, TileWidth, Refraction;

    template <class Op>
    void Exchange(IQMVGlassTile* e, Op op, bool heightFirst)
    {
        using I = IQMVGlassTile;
        op(e, Enabled, &I::get_Enabled, &I::put_Enabled);
        op(e, EffectAreaEnabled, &I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled);
        op(e, Left, &I::get_Left, &I::put_Left);
        op(e, Top, &I::get_Top, &I::put_Top);
        op(e, Right, &I::get_Right, &I::put_Right);
        op(e, Bottom, &I::get_Bottom, &I::put_Bottom);
        if (heightFirst) op(e, TileHeight, &I::get_TileHeight, &I::put_TileHeight);
        op(e, TileWidth, &I::get_TileWidth, &I::put_TileWidth);
        if (!heightFirst) op(e, TileHeight, &I::get_TileHeight, &I::put_TileHeight);
        op(e, Refraction, &I::get_Refraction, &I::put_Refraction);
    }
    void Read(IQMVGlassTile* e) { Exchange(e, settings_record::Read{}, false); }
    void Apply(IQMVGlassTile* e) { Exchange(e, settings_record::Write{}, true); }
    void Revert(IQMVGlassTile* e) { Exchange(e, settings_record::Write{}, false); }
};
