// Automation interface of the Maze filter, methods in dispatch order.
#pragma once
#include "effects/MazeDescription.h"
#include "platform/com/dispatch.h"

// Declares the property contract of the maze effect, which CQMazeFilter implements on atomics. A
// changed Divisions or CenterBreak makes PrepareMap rebuild its map at the next frame.
class IQMVMaze : public IDispatch {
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
    // Sectors are pi / Divisions wide: 8 would give sixteen in a full turn.
    virtual HRESULT get_Divisions(LONG* value) = 0;
    virtual HRESULT put_Divisions(LONG value) = 0;
    // Swaps cosine and sine in the displacement; when set, x shifts by the cosine.
    virtual HRESULT get_CenterBreak(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_CenterBreak(VARIANT_BOOL value) = 0;

protected:
    ~IQMVMaze() = default;
};
