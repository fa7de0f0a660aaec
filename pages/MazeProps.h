// The Maze filter's property page: divisions and the break style.
#pragma once
#include "effects/IQMVMaze.h"
#include "frame/ModuleIds.h"
#include "pages/EffectPages.h"
#include "pages/MazeRecord.h"

class CQMazeProps final : public CQRecordPage<IQMVMaze, &IID_IQMVMaze, MazePageSettings> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQMazeProps(IUnknown* outer, HRESULT* phr);
};
