// The automation interface of the Rain filter, methods in dispatch order.
#pragma once
#include "effects/RainDescription.h"
#include "platform/com/dispatch.h"

// Declares the abstract property contract of the rain effect: getter and setter pairs over
// IDispatch, with no state or code of its own. The pairs up to EffectAreaEnabled match the glass
// tile and maze interfaces in order and signature, and the effect's own settings follow them, so
// the shared part keeps the same vtable slots in all three.
class IQMVRain : public IDispatch {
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
    virtual HRESULT get_WaveSpeed(LONG* value) = 0;
    virtual HRESULT put_WaveSpeed(LONG value) = 0;
    virtual HRESULT get_Density(LONG* value) = 0;
    virtual HRESULT put_Density(LONG value) = 0;
    // VARIANT_BOOL represents true as -1, so test against zero, not against 1.
    virtual HRESULT get_RandomRain(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_RandomRain(VARIANT_BOOL value) = 0;

protected:
    ~IQMVRain() = default;
};
