// The Maze filter's property page: divisions and the break style.
#pragma once
#include "effects/IQMVMaze.h"
#include "frame/ModuleIds.h"
#include "pages/PageBase.h"

class CQMazeProps final : public CQEffectPage<IQMVMaze, &IID_IQMVMaze> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQMazeProps(IUnknown* outer, HRESULT* phr);
};
