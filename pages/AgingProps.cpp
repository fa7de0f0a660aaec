/*
 * Connects the aging effect's settings to the controls of its property page. Tables tie dialog
 * controls to positions in a record, and record positions to the effect's get and put methods;
 * CQEffectPage receives them in the constructor. The overrides add what the tables cannot express:
 * enumerated settings, rules for enabling controls, and colour buttons with their swatches. Edits
 * are held in m_working, which the rules and swatches read, while PutValue passes a value on to
 * the effect. Dust and pits follow the same rule, each described by a NoiseGroup.
 */
#include "pages/AgingProps.h"

#include <algorithm>
#include <span>

#include "pages/EffectPages.h"
#include "resources/EffectPageDialogs.h"

namespace {
using I = IQMVAging;
namespace row = kaleidos_desc::aging;
constexpr const kaleidos_desc::Effect& kEffect = kaleidos_desc::kAging;

// Record positions of the fields.
constexpr size_t kEnableMovieColors = RecordIndex(kEffect, row::EnableMovieColors);
constexpr size_t kEnableScratches = RecordIndex(kEffect, row::EnableScratches);
constexpr size_t kEnablePits = RecordIndex(kEffect, row::EnablePits);
constexpr size_t kEnableDust = RecordIndex(kEffect, row::EnableDust);
constexpr size_t kRandomDust = RecordIndex(kEffect, row::RandomDust);
constexpr size_t kRandomDustDensity = RecordIndex(kEffect, row::RandomDustDensity);
constexpr size_t kAlwaysAddDust = RecordIndex(kEffect, row::AlwaysAddDust);
constexpr size_t kRandomPits = RecordIndex(kEffect, row::RandomPits);
constexpr size_t kRandomPitsDensity = RecordIndex(kEffect, row::RandomPitsDensity);
constexpr size_t kAlwaysAddPits = RecordIndex(kEffect, row::AlwaysAddPits);
constexpr size_t kMaximumScratches = RecordIndex(kEffect, row::MaximumScratches);
constexpr size_t kScratchHeight = RecordIndex(kEffect, row::ScratchHeight);
constexpr size_t kDustDensity = RecordIndex(kEffect, row::DustDensity);
constexpr size_t kPitsDensity = RecordIndex(kEffect, row::PitsDensity);
constexpr size_t kDustColor = RecordIndex(kEffect, row::DustColor);
constexpr size_t kPitsColor = RecordIndex(kEffect, row::PitsColor);
constexpr size_t kMovieColors = RecordIndex(kEffect, row::MovieColors);
constexpr size_t kPitsColorType = RecordIndex(kEffect, row::PitsColorType);
constexpr size_t kDustColorType = RecordIndex(kEffect, row::DustColorType);

// Ids of the dialog's controls. The radio rows and groups below write some of them as plain
// numbers (140 is kDustRandomColor, 146 is kPitsCustomColor), so a changed id has to be changed
// there too.
enum Control : int {
    kEnable = 110,
    kMovieAll = 114,
    kMovieLuminance = 118,
    kMaxScratchesSlider = 122,
    kDustDensitySlider = 123,
    kPitsDensitySlider = 124,
    kScratchHeightSlider = 127,
    kRandomDustBox = 129,
    kAlwaysDustBox = 130,
    kRandomDustDensityBox = 131,
    kEnableDustBox = 132,
    kEnableScratchesBox = 133,
    kEnableMovieBox = 134,
    kRandomPitsBox = 135,
    kAlwaysPitsBox = 136,
    kRandomPitsDensityBox = 137,
    kEnablePitsBox = 139,
    kDustRandomColor = 140,
    kDustCustomColor = 142,
    kDustColorButton = 143,
    kPitsRandomColor = 144,
    kPitsCustomColor = 146,
    kPitsColorButton = 147,
    kDustSwatch = 148,
    kPitsSwatch = 149,
    kFrameHeightLabel = 150,
};

// The record in record order. The enumerations have no accessor of this
// shape; GetValue and PutValue route them.
constexpr FlagAccessor<I> kFlags[] = {
    {&I::get_Enabled, &I::put_Enabled},
    {&I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled},
    {&I::get_EnableMovieColors, &I::put_EnableMovieColors},
    {&I::get_EnableScratches, &I::put_EnableScratches},
    {&I::get_EnablePits, &I::put_EnablePits},
    {&I::get_EnableDust, &I::put_EnableDust},
    {&I::get_RandomDust, &I::put_RandomDust},
    {&I::get_RandomDustDensity, &I::put_RandomDustDensity},
    {&I::get_AlwaysAddDust, &I::put_AlwaysAddDust},
    {&I::get_RandomPits, &I::put_RandomPits},
    {&I::get_RandomPitsDensity, &I::put_RandomPitsDensity},
    {&I::get_AlwaysAddPits, &I::put_AlwaysAddPits},
};
// Row order must match the record: the four edges take positions 0 to 3, so MaximumScratches is 4.
// The empty rows keep the count right, and the switches in GetValue and PutValue catch their
// positions before the base class is asked.
constexpr ValueAccessor<I> kValues[] = {
    {&I::get_Left, &I::put_Left},
    {&I::get_Top, &I::put_Top},
    {&I::get_Right, &I::put_Right},
    {&I::get_Bottom, &I::put_Bottom},
    {&I::get_MaximumScratches, &I::put_MaximumScratches},
    {&I::get_ScratchHeight, &I::put_ScratchHeight},
    {&I::get_DustDensity, &I::put_DustDensity},
    {&I::get_PitsDensity, &I::put_PitsDensity},
    {&I::get_DustColor, &I::put_DustColor},
    {&I::get_PitsColor, &I::put_PitsColor},
    {nullptr, nullptr},  // MovieColors
    {nullptr, nullptr},  // PitsColorType
    {nullptr, nullptr},  // DustColorType
};

// EffectAreaEnabled has no box here, and the four edges have no slider below; they keep their rows
// in the accessor tables so that later positions do not shift.
constexpr CheckBoxControl kChecks[] = {
    EnableCheckBox(kEnable),
    CheckBox(kEffect, row::EnableMovieColors, kEnableMovieBox),
    CheckBox(kEffect, row::EnableScratches, kEnableScratchesBox),
    CheckBox(kEffect, row::EnableDust, kEnableDustBox),
    CheckBox(kEffect, row::RandomDust, kRandomDustBox),
    CheckBox(kEffect, row::RandomDustDensity, kRandomDustDensityBox),
    CheckBox(kEffect, row::AlwaysAddDust, kAlwaysDustBox),
    CheckBox(kEffect, row::EnablePits, kEnablePitsBox),
    CheckBox(kEffect, row::RandomPits, kRandomPitsBox),
    CheckBox(kEffect, row::RandomPitsDensity, kRandomPitsDensityBox),
    CheckBox(kEffect, row::AlwaysAddPits, kAlwaysPitsBox),
};
// Each row joins a button to the value it stands for. Buttons 142 and 146 stand for NOISE_CUSTOM,
// the one choice that lets the matching colour button be enabled.
constexpr RadioControl kRadios[] = {
    Radio(kEffect, row::MovieColors, 114, COLOR_ALL),         Radio(kEffect, row::MovieColors, 115, COLOR_CH1),
    Radio(kEffect, row::MovieColors, 116, COLOR_CH2),         Radio(kEffect, row::MovieColors, 117, COLOR_CH3),
    Radio(kEffect, row::MovieColors, 118, COLOR_LUMINANCE),   Radio(kEffect, row::DustColorType, 140, NOISE_RANDOM),
    Radio(kEffect, row::DustColorType, 141, NOISE_ORIGINAL),  Radio(kEffect, row::DustColorType, 142, NOISE_CUSTOM),
    Radio(kEffect, row::PitsColorType, 144, NOISE_RANDOM),    Radio(kEffect, row::PitsColorType, 145, NOISE_ORIGINAL),
    Radio(kEffect, row::PitsColorType, 146, NOISE_CUSTOM),
};
// ScratchHeight's range follows the frame height.
constexpr SliderControl kSliders[] = {
    Slider(kEffect, row::MaximumScratches, kMaxScratchesSlider, 119, 5),
    Slider(kEffect, row::ScratchHeight, kScratchHeightSlider, 128, 5),
    Slider(kEffect, row::DustDensity, kDustDensitySlider, 120, 5),
    Slider(kEffect, row::PitsDensity, kPitsDensitySlider, 121, 5),
};
// Only the sizes of kFlags and kValues go in here; the tables themselves reach the base
// constructor as separate arguments, so the two must stay in step.
const PageDescription kDescription{kEffect.dialogId, kEffect.titleStringId, kEffect.displayName,
                                   std::size(kFlags),  std::size(kValues),    kChecks,
                                   kRadios,            kSliders};

// The controls each group rule sets.
constexpr int kScratchGroup[] = {kMaxScratchesSlider, kScratchHeightSlider};
constexpr int kMovieGroup[] = {114, 115, 116, 117, 118};
// The box that switches the group on is left out, so turning dust off does not disable the way to
// turn it on again. RunRule tests for that box separately.
constexpr int kDustGroup[] = {kRandomDustBox,  kRandomDustDensityBox, kAlwaysDustBox, kDustDensitySlider, 140, 141, 142,
                              kDustColorButton};
constexpr int kPitsGroup[] = {kRandomPitsBox,  kRandomPitsDensityBox, kAlwaysPitsBox, kPitsDensitySlider, 144, 145, 146,
                              kPitsColorButton};

// A dust or pits group: its switches and controls.
struct NoiseGroup {
    // The first three are positions in m_working.flags, but colorType is a position in
    // m_working.values.
    size_t enable, random, randomDensity, colorType;
    int randomBox, densitySlider, colorButton;
    std::span<const int> controls;
};
// The members are filled by order, and neighbours share a type, so two swapped entries would still
// compile.
constexpr NoiseGroup kDust{kEnableDust,    kRandomDust,        kRandomDustDensity, kDustColorType,
                           kRandomDustBox, kDustDensitySlider, kDustColorButton,   kDustGroup};
constexpr NoiseGroup kPits{kEnablePits,    kRandomPits,        kRandomPitsDensity, kPitsColorType,
                           kRandomPitsBox, kPitsDensitySlider, kPitsColorButton,   kPitsGroup};

bool Contains(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The custom colour slots of the colour dialog. They belong to the process, not to a page, so
// colours mixed on one page are offered again on the next.
COLORREF g_dustCustomColors[kCustomColorCount];
COLORREF g_pitsCustomColors[kCustomColorCount];
}  // namespace

COLORREF* CQAgingProps::DustCustomColors() { return g_dustCustomColors; }
COLORREF* CQAgingProps::PitsCustomColors() { return g_pitsCustomColors; }

CUnknown* CQAgingProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQAgingProps>(outer, phr);
}

CQAgingProps::CQAgingProps(IUnknown* outer, HRESULT* phr) : CQEffectPage(outer, phr, kDescription, kFlags, kValues) {}

// Covers a page destroyed without being deactivated; after a deactivation there is nothing left to
// delete.
CQAgingProps::~CQAgingProps() { ReleaseBrushes(); }

// The caller's *value goes in as the starting value, so a getter that fails without writing leaves
// it unchanged.
void CQAgingProps::GetValue(size_t index, LONG* value)
{
    switch (index) {
        case kMovieColors: {
            auto v = static_cast<MOVIE_COLORS>(*value);
            m_pEffect->get_MovieColors(&v);
            *value = v;
            return;
        }
        case kPitsColorType:
        case kDustColorType: {
            auto v = static_cast<NOISE_COLORS>(*value);
            if (index == kPitsColorType)
                m_pEffect->get_PitsColorType(&v);
            else
                m_pEffect->get_DustColorType(&v);
            *value = v;
            return;
        }
        default: CQEffectPage::GetValue(index, value);
    }
}

// The record keeps enumerations as LONG, while the effect's methods take the enum types, hence the
// casts.
void CQAgingProps::PutValue(size_t index, LONG value)
{
    switch (index) {
        case kMovieColors: m_pEffect->put_MovieColors(static_cast<MOVIE_COLORS>(value)); return;
        case kPitsColorType: m_pEffect->put_PitsColorType(static_cast<NOISE_COLORS>(value)); return;
        case kDustColorType: m_pEffect->put_DustColorType(static_cast<NOISE_COLORS>(value)); return;
        default: CQEffectPage::PutValue(index, value);
    }
}

// ---- Enabling -----------------------------------------------------------------

bool CQAgingProps::ControlEnabledWhen(int id)
{
    // Only an exact VARIANT_FALSE counts as off here.
    auto isFalse = [&](size_t flag) { return m_working.flags[flag] == VARIANT_FALSE; };
    if (Contains(kScratchGroup, id)) return IsFlagSet(kEnableScratches);
    if (Contains(kMovieGroup, id)) return IsFlagSet(kEnableMovieColors);
    // No id is in both groups, so at most one of them decides.
    for (const NoiseGroup& g : {kDust, kPits}) {
        if (!Contains(g.controls, id)) continue;
        if (!IsFlagSet(g.enable)) return false;
        // The group's random box is settled before the random flag is tested. With dust and random
        // dust both on, it is the one control of the group still enabled, which leaves a way back.
        if (id == g.randomBox) return true;
        if (!isFalse(g.random)) return false;
        // The density slider also needs random density off. With dust on and both random flags off
        // it is enabled; ticking random density disables the slider alone.
        if (id == g.densitySlider) return isFalse(g.randomDensity);
        if (id == g.colorButton) return m_working.values[g.colorType] == NOISE_CUSTOM;
        return true;
    }
    return true;  // the group switches
}

void CQAgingProps::EnableControls()
{
    // The tables' controls follow Enabled and the group rules; the colour
    // buttons are outside the tables.
    CQEffectPage::EnableControls();
    for (int id : {kDustColorButton, kPitsColorButton}) {
        // ControlEnabledWhen does not look at the effect's main switch, so it is combined with the
        // rule here.
        EnableWindow(GetDlgItem(m_Dlg, id), IsFlagSet(kFlagEnabled) && ControlEnabledWhen(id) ? TRUE : FALSE);
    }
}

// Brings the enabled states up to date after control `id` has changed. The rules read m_working,
// so the change must be stored there first. With `reruns` the whole page is redone, otherwise just
// the group that `id` belongs to.
void CQAgingProps::RunRule(int id, bool reruns)
{
    if (reruns) {
        EnableControls();
        return;
    }
    // "Always add" and the movie colour buttons run no rule.
    if (id == kAlwaysDustBox || id == kAlwaysPitsBox || Contains(kMovieGroup, id)) return;
    // Stays empty for an id outside the groups, and the loop below then does nothing.
    std::span<const int> group;
    if (id == kEnableScratchesBox)
        group = kScratchGroup;
    else if (id == kEnableMovieBox)
        group = kMovieGroup;
    else if (id == kEnableDustBox || Contains(kDustGroup, id))
        group = kDustGroup;
    else if (id == kEnablePitsBox || Contains(kPitsGroup, id))
        group = kPitsGroup;
    // The whole group is asked again because one box can affect its siblings: clearing random dust
    // can enable up to seven other controls.
    for (int control : group) EnableWindow(GetDlgItem(m_Dlg, control), ControlEnabledWhen(control) ? TRUE : FALSE);
}

// ---- Activation -------------------------------------------------------------

void CQAgingProps::PrepareActivation(const PageFrameSize& frame)
{
    // A reference, so the clamp changes the record itself: a stored height of 600 becomes 480 on a
    // frame 480 high. Smaller heights are kept, and the effect is not told here.
    LONG& height = m_working.values[kScratchHeight];
    if (height > frame.height) height = frame.height;
    SetLabelNumber(kFrameHeightLabel, frame.height);
}


// ---- Colours ----------------------------------------------------------------

bool CQAgingProps::OnPageCommand(int id, WORD)
{
    // The notification code is ignored; ids other than the two colour buttons return false.
    if (id == kDustColorButton)
        ChooseColor(kDustColor, g_dustCustomColors, kDustSwatch);
    else if (id == kPitsColorButton)
        ChooseColor(kPitsColor, g_pitsCustomColors, kPitsSwatch);
    else
        return false;
    return true;
}

void CQAgingProps::ChooseColor(size_t field, COLORREF* customColors, int swatchId)
{
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = m_hwnd;
    // With CC_RGBINIT the dialog opens on the colour now in the record.
    cc.rgbResult = static_cast<COLORREF>(m_working.values[field]);
    cc.lpCustColors = customColors;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    // Cancelling and failing both return zero, and then the record, the effect and the dirty state
    // stay as they were.
    if (!ChooseColorA(&cc)) return;
    // The record must be updated before the swatch is invalidated, because the repaint takes its
    // colour from there. The effect gets the new colour straight away.
    m_working.values[field] = static_cast<LONG>(cc.rgbResult);
    PutValue(field, m_working.values[field]);
    InvalidateRect(GetDlgItem(m_Dlg, swatchId), nullptr, TRUE);
    SetDirty();
}

// Keeps one brush per swatch and makes a new one only when the colour changes. The page owns the
// brush, so callers must not delete it. If creation fails the null brush is not reused, and the
// next paint tries again.
HBRUSH CQAgingProps::SwatchBrush(Swatch& swatch, COLORREF color)
{
    if (swatch.brush && swatch.color == color) return swatch.brush;
    // The previous brush painted the last repaint and is done with.
    if (swatch.brush) DeleteObject(swatch.brush);
    swatch.brush = CreateSolidBrush(color);
    swatch.color = color;
    return swatch.brush;
}

INT_PTR CQAgingProps::OnPageColorStatic(HDC hdc, HWND control)
{
    Swatch* swatch = nullptr;
    size_t field = 0;
    if (control == GetDlgItem(m_Dlg, kDustSwatch)) {
        swatch = &m_dustSwatch;
        field = kDustColor;
    } else if (control == GetDlgItem(m_Dlg, kPitsSwatch)) {
        swatch = &m_pitsSwatch;
        field = kPitsColor;
    } else {
        return 0;
    }
    SetBkMode(hdc, OPAQUE);
    // The colour comes from the record, so a choice shows before it is saved.
    return reinterpret_cast<INT_PTR>(SwatchBrush(*swatch, static_cast<COLORREF>(m_working.values[field])));
}

void CQAgingProps::ReleaseBrushes()
{
    // Clearing the entry after the delete makes a second call harmless and has the next paint
    // create a new brush.
    for (Swatch* s : {&m_dustSwatch, &m_pitsSwatch}) {
        if (s->brush) DeleteObject(s->brush);
        *s = Swatch{};
    }
}

// The brushes are needed only while the page is painted; if it is activated again, SwatchBrush
// makes them anew.
void CQAgingProps::OnPageDeactivate() { ReleaseBrushes(); }
