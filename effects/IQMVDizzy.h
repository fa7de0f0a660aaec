// IQMVDizzy: the automation interface of the Dizzy filter, methods in DISPID order.
#pragma once
#include "effects/DizzyDescription.h"
#include "platform/com/dispatch.h"

// Lays out the vtable for callers of the Dizzy filter, a get and put pair for each property. The
// first six pairs match those of IQMVBumpMap, but the two are unrelated types, so a pointer to one
// must not be cast to the other.
class IQMVDizzy : public IDispatch {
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
    // Seventh pair, the first that differs from IQMVBumpMap, which has LightAngle in these slots.
    virtual HRESULT get_ZoomLevel(LONG* value) = 0;
    virtual HRESULT put_ZoomLevel(LONG value) = 0;
    virtual HRESULT get_RotationSpeed(LONG* value) = 0;
    virtual HRESULT put_RotationSpeed(LONG value) = 0;

protected:
    ~IQMVDizzy() = default;
};
