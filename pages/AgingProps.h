// The Aging filter's property page: movie colours, scratches, dust and pits,
// each with its own switch and the controls that depend on it, and colour
// choosers for custom dust and pits colours.
#pragma once
#include "effects/IQMVAging.h"
#include "pages/PageBase.h"
#include "platform/win32/colorchooser.h"

class CQAgingProps final : public CQEffectPage<IQMVAging, &IID_IQMVAging> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQAgingProps(IUnknown* outer, HRESULT* phr);
    ~CQAgingProps() override;

    // The custom colours the colour dialog offers, shared by every Aging page
    // of the process for as long as the module lives.
    static COLORREF* DustCustomColors();
    static COLORREF* PitsCustomColors();

protected:
    // MovieColors and the two colour types are enumerations on the interface.
    void GetValue(size_t index, LONG* value) override;
    void PutValue(size_t index, LONG value) override;

    void EnableControls() override;
    bool ControlEnabledWhen(int id) override;
    void RunRule(int id, bool reruns) override;
    // ScratchHeight is limited to the frame height in the working record only.
    void PrepareActivation(const PageFrameSize& frame) override;
    bool OnPageCommand(int id, WORD code) override;
    INT_PTR OnPageColorStatic(HDC hdc, HWND control) override;
    void OnPageDeactivate() override;

private:
    struct Swatch {
        HBRUSH brush = nullptr;
        COLORREF color = 0;
    };
    void ChooseColor(size_t field, COLORREF* customColors, int swatchId);
    HBRUSH SwatchBrush(Swatch& swatch, COLORREF color);
    void ReleaseBrushes();

    Swatch m_dustSwatch;
    Swatch m_pitsSwatch;
};
