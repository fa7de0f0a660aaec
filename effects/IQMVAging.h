// IQMVAging: the automation interface of the Aging filter, methods in
// dispatch-id order.
#pragma once
#include "effects/AgingDescription.h"
#include "platform/com/dispatch.h"

// Fixes the binary contract between the Aging filter and its callers: declaration order sets the
// vtable order, so inserting, removing or moving a method breaks clients already built against it.
// Each property is a get and put pair, and the pair with id n takes slots 2(n - 1) and 2(n - 1) +
// 1 after those of IDispatch; DustColor, id 16, has slots 30 and 31.
class IQMVAging : public IDispatch {
public:
    // VARIANT_BOOL is a 16-bit type whose true value is -1, so callers should compare against
    // VARIANT_FALSE rather than test for 1.
    virtual HRESULT get_Enabled(VARIANT_BOOL* value) = 0;              // 1
    virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Left(LONG* value) = 0;                         // 2
    virtual HRESULT put_Left(LONG value) = 0;
    virtual HRESULT get_Top(LONG* value) = 0;                          // 3
    virtual HRESULT put_Top(LONG value) = 0;
    virtual HRESULT get_Right(LONG* value) = 0;                        // 4
    virtual HRESULT put_Right(LONG value) = 0;
    virtual HRESULT get_Bottom(LONG* value) = 0;                       // 5
    virtual HRESULT put_Bottom(LONG value) = 0;
    virtual HRESULT get_MovieColors(MOVIE_COLORS* value) = 0;          // 6
    virtual HRESULT put_MovieColors(MOVIE_COLORS value) = 0;
    virtual HRESULT get_EnableMovieColors(VARIANT_BOOL* value) = 0;    // 7
    virtual HRESULT put_EnableMovieColors(VARIANT_BOOL value) = 0;
    virtual HRESULT get_EnableScratches(VARIANT_BOOL* value) = 0;      // 8
    virtual HRESULT put_EnableScratches(VARIANT_BOOL value) = 0;
    virtual HRESULT get_MaximumScratches(LONG* value) = 0;             // 9
    virtual HRESULT put_MaximumScratches(LONG value) = 0;
    virtual HRESULT get_ScratchHeight(LONG* value) = 0;                // 10
    virtual HRESULT put_ScratchHeight(LONG value) = 0;
    virtual HRESULT get_EnableDust(VARIANT_BOOL* value) = 0;           // 11
    virtual HRESULT put_EnableDust(VARIANT_BOOL value) = 0;
    virtual HRESULT get_RandomDust(VARIANT_BOOL* value) = 0;           // 12
    virtual HRESULT put_RandomDust(VARIANT_BOOL value) = 0;
    // A flag, unlike DustDensity just below, which takes a LONG; the pits properties 19 and 20 are
    // split the same way.
    virtual HRESULT get_RandomDustDensity(VARIANT_BOOL* value) = 0;    // 13
    virtual HRESULT put_RandomDustDensity(VARIANT_BOOL value) = 0;
    virtual HRESULT get_DustDensity(LONG* value) = 0;                  // 14
    virtual HRESULT put_DustDensity(LONG value) = 0;
    virtual HRESULT get_AlwaysAddDust(VARIANT_BOOL* value) = 0;        // 15
    virtual HRESULT put_AlwaysAddDust(VARIANT_BOOL value) = 0;
    virtual HRESULT get_DustColor(LONG* value) = 0;                    // 16
    virtual HRESULT put_DustColor(LONG value) = 0;
    virtual HRESULT get_EnablePits(VARIANT_BOOL* value) = 0;           // 17
    virtual HRESULT put_EnablePits(VARIANT_BOOL value) = 0;
    virtual HRESULT get_RandomPits(VARIANT_BOOL* value) = 0;           // 18
    virtual HRESULT put_RandomPits(VARIANT_BOOL value) = 0;
    virtual HRESULT get_RandomPitsDensity(VARIANT_BOOL* value) = 0;    // 19
    virtual HRESULT put_RandomPitsDensity(VARIANT_BOOL value) = 0;
    virtual HRESULT get_PitsDensity(LONG* value) = 0;                  // 20
    virtual HRESULT put_PitsDensity(LONG value) = 0;
    virtual HRESULT get_AlwaysAddPits(VARIANT_BOOL* value) = 0;        // 21
    virtual HRESULT put_AlwaysAddPits(VARIANT_BOOL value) = 0;
    // The colour type of the dust sits six ids after DustColor, while for pits the type, 24, comes
    // directly before the colour, 25. Regrouping them would renumber the properties.
    virtual HRESULT get_DustColorType(NOISE_COLORS* value) = 0;        // 22
    virtual HRESULT put_DustColorType(NOISE_COLORS value) = 0;
    // Comes at 23 here, whereas IQMVBumpMap and IQMVDizzy place it straight after Bottom, so code
    // for the area properties cannot assume one slot layout across the effects.
    virtual HRESULT get_EffectAreaEnabled(VARIANT_BOOL* value) = 0;    // 23
    virtual HRESULT put_EffectAreaEnabled(VARIANT_BOOL value) = 0;
    virtual HRESULT get_PitsColorType(NOISE_COLORS* value) = 0;        // 24
    virtual HRESULT put_PitsColorType(NOISE_COLORS value) = 0;
    virtual HRESULT get_PitsColor(LONG* value) = 0;                    // 25
    virtual HRESULT put_PitsColor(LONG value) = 0;

protected:
    // Protected, so a caller cannot delete the filter through this interface and has to use
    // Release; non-virtual, so it adds no vtable slot.
    ~IQMVAging() = default;
};
