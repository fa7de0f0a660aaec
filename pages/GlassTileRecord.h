// The Glass Tile page's settings record, in record order (TileHeight before
// TileWidth).
#pragma once
#include "effects/IQMVGlassTile.h"
#include "pages/EffectRecord.h"

struct GlassTilePageSettings : EffectPageFields<IQMVGlassTile> {
    LONG TileHeight, TileWidth, Refraction;

    template <class Op>
    void Exchange(IQMVGlassTile* e, Op op)
    {
        using I = IQMVGlassTile;
        ExchangeLeadingFlags(e, op);
        ExchangeArea(e, op);
        op(e, TileHeight, &I::get_TileHeight, &I::put_TileHeight);
        op(e, TileWidth, &I::get_TileWidth, &I::put_TileWidth);
        op(e, Refraction, &I::get_Refraction, &I::put_Refraction);
    }
};
