// Automation interface of the Glass Tile filter, methods in dispatch order.
#pragma once
#include "effects/GlassTileDescription.h"
#include "platform/com/dispatch.h"

// Declares the abstract COM contract through which clients read and change the glass tile
// settings; it holds no state. Each setting is a getter that fills a caller-supplied pointer and a
// setter that takes the value, both reporting through HRESULT. Declaration order fixes the vtable
// slots, so reordering or inserting methods breaks already compiled callers.
class IQMVGlassTile : public IDispatch {
public:
    virtual HRESULT get_Enabled(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Left(LONG* value) = 0;
    virtual HRESULT put_Left(LONG value) = 0;
    virtual HRESULT get_Top(LONG* value) = 0;
    virtual HRESULT put_Top(LONG value) = 0;
    virtual HRESULT get_Right(LONG* value) = 0;
    virtual HRESULT put_Right(LONG value) = 0;
    virtual HRESULT get_Bottom(LONG* value) = 0;
    virtual HRESULT put_Bottom(LONG value) = 0;
    virtual HRESULT get_EffectAreaEnabled(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_EffectAreaEnabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_TileWidth(LONG* value) = 0;
    virtual HRESULT put_TileWidth(LONG value) = 0;
    virtual HRESULT get_TileHeight(LONG* value) = 0;
    virtual HRESULT put_TileHeight(LONG value) = 0;
    virtual HRESULT get_Refraction(LONG* value) = 0;
    virtual HRESULT put_Refraction(LONG value) = 0;

protected:
    // Protected and non-virtual: clients give up the object through Release, and deleting through
    // this pointer does not compile.
    ~IQMVGlassTile() = default;
};
