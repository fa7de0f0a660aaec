// Automation interface of the Bump Map filter, methods in dispatch order.
#pragma once
#include "effects/BumpMapDescription.h"
#include "platform/com/dispatch.h"

// Sets the vtable layout callers of the Bump Map filter are built against, so existing methods
// must keep their places. Fourteen get and put pairs come first and SetMapBuffer takes the last
// slot. That call has no stride parameter, so its rows must be packed: a 5 x 2 map is 30 bytes,
// not the 32 of a bitmap with rows padded to 16.
class IQMVBumpMap : public IDispatch {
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
    virtual HRESULT get_LightAngle(LONG* value) = 0;
    virtual HRESULT put_LightAngle(LONG value) = 0;
    virtual HRESULT get_Elevation(LONG* value) = 0;
    virtual HRESULT put_Elevation(LONG value) = 0;
    virtual HRESULT get_Depth(LONG* value) = 0;
    virtual HRESULT put_Depth(LONG value) = 0;
    virtual HRESULT get_XOffset(LONG* value) = 0;
    virtual HRESULT put_XOffset(LONG value) = 0;
    virtual HRESULT get_YOffset(LONG* value) = 0;
    virtual HRESULT put_YOffset(LONG value) = 0;
    virtual HRESULT get_Ambient(LONG* value) = 0;
    virtual HRESULT put_Ambient(LONG value) = 0;
    // This pair passes only a flag; the pixels of a height map travel through SetMapBuffer.
    virtual HRESULT get_UseBuffer(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseBuffer(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Invert(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_Invert(VARIANT_BOOL value) = 0;
    // Copies lHeight rows of lWidth 24-bit pixels (rows of exactly lWidth x 3
    // bytes, in the frame's row order) as the supplied height map.
    virtual HRESULT SetMapBuffer(BYTE* pBuffer, LONG lWidth, LONG lHeight) = 0;

protected:
    // Not virtual, which keeps the destructor out of the vtable; protected, so lifetime stays with
    // AddRef and Release.
    ~IQMVBumpMap() = default;
};
