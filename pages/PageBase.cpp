/*
 * Runs an effect page against a live filter. Connecting reads the filter's settings into an
 * applied record; user actions change a working record and put each change straight to the filter;
 * applying makes the working record the applied one, and disconnecting while dirty writes the
 * applied one back. Activation rereads the filter, repairs the effect area, fills the controls and
 * only then sets m_bActivated, which lets commands and slider messages act. Field access goes
 * through the typed layer's virtual getters and putters, which need a connected effect.
 */
#include "pages/PageBase.h"

#include <cstdlib>
#include <string>

#include "frame/IQMAVBase.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/win32/controls.h"
#include "resources/dialogs.h"
#include "resources/strings.h"

namespace {
// Each edit is listed with its up-down so that both are enabled or disabled together.
constexpr int kEffectAreaEdits[] = {IDC_LEFT, IDC_LEFT_SPIN, IDC_TOP, IDC_TOP_SPIN,
                                    IDC_RIGHT, IDC_RIGHT_SPIN, IDC_BOTTOM, IDC_BOTTOM_SPIN};

void SetSpinRange(HWND dlg, int id, LONG low, LONG high)
{
    SendDlgItemMessageA(dlg, id, UDM_SETRANGE32, static_cast<WPARAM>(static_cast<intptr_t>(low)), high);
}
void SetSpinPos(HWND dlg, int id, LONG pos) { SendDlgItemMessageA(dlg, id, UDM_SETPOS32, 0, pos); }

// Selects the whole text and then puts the caret after its last character.
void CaretToEnd(HWND dlg, int id)
{
    HWND edit = GetDlgItem(dlg, id);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    LONG len = GetWindowTextLengthA(edit);
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(len), len);
}
}  // namespace

// ---- Hint area ----------------------------------------------------------------

void CQEffectPageBase::ShowControlHint(HWND underMouse, HWND hintArea)
{
    // WM_SETCURSOR arrives with nearly every mouse move, so this keeps the text from being
    // reloaded and redrawn while the mouse stays on one control.
    if (underMouse == m_hHintControl) return;
    m_hHintControl = underMouse;
    char text[512];
    // The control's dialog id doubles as the id of its hint string.
    LoadStringA(PropertyPageResources(), static_cast<UINT>(GetDlgCtrlID(underMouse)), text, sizeof(text));
    SetWindowTextA(hintArea, text);
}

// ---- Construction and connection ------------------------------------------

CQEffectPageBase::CQEffectPageBase(IUnknown* outer, HRESULT* phr, const PageDescription& description)
    : CBasePropertyPage(nullptr, outer, description.dialogId, description.titleId),
      CQUILCommon(description.fallbackName),
      m_description(description)
{
    RegisterKaleidosResources();
    // These sizes drive the loops in ReadRecord and WriteRecord, so they must match the typed
    // layer's accessor tables, which are indexed without a range check.
    m_applied.flags.assign(description.flagCount, VARIANT_FALSE);
    m_applied.values.assign(description.valueCount, 0);
    m_working = m_applied;
    m_bDirty = FALSE;
    if (phr) *phr = S_OK;
}

// The typed layer's destructor has already released the effect by now, and its ReleaseEffect can
// no longer be reached from here, so only the common interface is left.
CQEffectPageBase::~CQEffectPageBase()
{
    if (m_pCommon) m_pCommon->Release();
}

void CQEffectPageBase::ReadRecord(PageRecord& record)
{
    for (size_t i = 0; i < record.flags.size(); ++i) GetFlag(i, &record.flags[i]);
    for (size_t i = 0; i < record.values.size(); ++i) GetValue(i, &record.values[i]);
}

// Serves both apply and revert; in either case OnApplyChanges or OnDisconnect passes m_applied.
void CQEffectPageBase::WriteRecord(const PageRecord& record)
{
    for (size_t i = 0; i < record.flags.size(); ++i) PutFlag(i, record.flags[i]);
    for (size_t i = 0; i < record.values.size(); ++i) PutValue(i, record.values[i]);
}

HRESULT CQEffectPageBase::OnConnect(IUnknown* object)
{
    // A second connection without a disconnection first gives up the first.
    ReleaseEffect();
    if (m_pCommon) m_pCommon->Release();
    m_pCommon = nullptr;
    // The page holds both interfaces or neither: a null object or a failed query releases whatever
    // was obtained and ends in E_NOINTERFACE.
    if (!object || FAILED(QueryEffect(object)) || !HasEffect() ||
        FAILED(object->QueryInterface(IID_IQMMCommon, reinterpret_cast<void**>(&m_pCommon))) || !m_pCommon) {
        ReleaseEffect();
        if (m_pCommon) m_pCommon->Release();
        m_pCommon = nullptr;
        return E_NOINTERFACE;
    }
    ReadRecord(m_applied);
    // The records start out equal, so a revert right after connection would write back just what
    // was read.
    m_working = m_applied;

    bool named = false;
    ComPtr<IQMAVBase> base;
    if (SUCCEEDED(EffectUnknown()->QueryInterface(IID_IQMAVBase, base.AsVoid())) && base) {
        BStr name;
        // A successful call can still yield no string; the description's fallback name is used
        // then, as it is when the interface is absent.
        if (SUCCEEDED(base->GetDisplayName(name.Receive())) && name.Get()) {
            CopyText(m_szDisplayName, sizeof(m_szDisplayName), name.Utf8());
            named = true;
        }
    }
    if (!named) CopyText(m_szDisplayName, sizeof(m_szDisplayName), m_description.fallbackName);
    m_bActivated = FALSE;
    return S_OK;
}

// The revert must come before ReleaseEffect, because WriteRecord calls through the effect pointer.
// Without a connection there is nothing to release and the answer is E_UNEXPECTED.
HRESULT CQEffectPageBase::OnDisconnect()
{
    // Changes never applied go back: the filter returns to what it had at
    // connection or at the last apply.
    if (m_bDirty && HasEffect()) WriteRecord(m_applied);
    if (!HasEffect() || !m_pCommon) return E_UNEXPECTED;
    ReleaseEffect();
    m_pCommon->Release();
    m_pCommon = nullptr;
    return S_OK;
}

// Moves the revert point: after this, a disconnection restores these values and not those read at
// connection. It returns S_OK even when no effect is connected.
HRESULT CQEffectPageBase::OnApplyChanges()
{
    m_applied = m_working;
    if (HasEffect()) WriteRecord(m_applied);
    return S_OK;
}

// ---- Activation -------------------------------------------------------------

PageFrameSize CQEffectPageBase::FrameSize()
{
    // This default stays when there is no common interface, when the pin query fails or when input
    // 0 is not connected.
    PageFrameSize frame{false, kUnconnectedSize, kUnconnectedSize};
    VARIANT_BOOL connected = VARIANT_FALSE;
    if (m_pCommon && SUCCEEDED(m_pCommon->get_IsQUILInputPinConnected(0, &connected)) && connected) {
        LONG w = 0, h = 0;
        m_pCommon->get_InWidth(0, &w);
        m_pCommon->get_InHeight(0, &h);
        // A top-down input reports a negative height; the limit is its size.
        frame = PageFrameSize{true, w < 0 ? -w : w, h < 0 ? -h : h};
    }
    return frame;
}

void CQEffectPageBase::SliderRange(const SliderControl& slider, const PageFrameSize& frame, LONG* min, LONG* max)
{
    // A slider without a frame axis uses the fixed limits of its table entry; the others get
    // limits computed from the frame size.
    if (slider.frame.axis == kaleidos_desc::Axis::None) {
        *min = slider.min;
        *max = slider.max;
        return;
    }
    const kaleidos_desc::Range range = kaleidos_desc::RangeAt(slider.frame, frame.width, frame.height);
    *min = range.minimum;
    *max = range.maximum;
}

void CQEffectPageBase::SetLabelNumber(int id, LONG value) { SetDlgItemTextA(m_Dlg, id, std::to_string(value).c_str()); }

HRESULT CQEffectPageBase::OnActivate()
{
    if (!HasEffect() || !m_pCommon) return S_FALSE;
    // Only the working record is refreshed, so the controls show what the filter holds now while
    // m_applied remains the state to revert to.
    ReadRecord(m_working);
    PageFrameSize frame = FrameSize();
    PrepareActivation(frame);

    for (const SliderControl& s : m_description.sliders) {
        LONG low = 0, high = 0;
        SliderRange(s, frame, &low, &high);
        HWND slider = GetDlgItem(m_Dlg, s.id);
        // The message packs both limits into one LPARAM, so each must fit in 16 bits. The range
        // goes in before the position because a trackbar forces its position into its current
        // range.
        SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(low), static_cast<WORD>(high)));
        SendMessageA(slider, TBM_SETPAGESIZE, 0, s.pageSize);
        SendMessageA(slider, TBM_SETPOS, TRUE, m_working.values[s.value]);
        SetLabelNumber(s.label, m_working.values[s.value]);
    }
    for (const CheckBoxControl& c : m_description.checks) {
        bool set = m_working.flags[c.flag] == VARIANT_TRUE;
        // The comparison acts as an exclusive or: a set flag checks a normal box and clears an
        // inverted one, and a clear flag does the reverse.
        CheckDlgButton(m_Dlg, c.id, set != c.inverted ? BST_CHECKED : BST_UNCHECKED);
    }
    for (const RadioControl& r : m_description.radios) {
        // Buttons that share a field differ in their value, so the one whose value equals the
        // field is checked and the others are cleared.
        LONG field = r.isFlag ? m_working.flags[r.field] : m_working.values[r.field];
        CheckDlgButton(m_Dlg, r.id, field == r.value ? BST_CHECKED : BST_UNCHECKED);
    }
    ActivateEffectArea(frame);
    AfterEffectArea(frame);
    EnableControls();
    InstallHelpHook(m_hwnd, m_szDisplayName);
    // Set last, so that any change notifications raised while the controls are being filled are
    // ignored by the WM_COMMAND branch.
    m_bActivated = TRUE;
    return S_OK;
}

// Repairs the working edges in place through references, then sends them to the filter and the
// up-downs. With a connected frame 640 wide, Left 700 and Right 800 become 639 and 640.
void CQEffectPageBase::ActivateEffectArea(const PageFrameSize& frame)
{
    LONG& left = m_working.values[kValueLeft];
    LONG& top = m_working.values[kValueTop];
    LONG& right = m_working.values[kValueRight];
    LONG& bottom = m_working.values[kValueBottom];
    const LONG w = frame.width, h = frame.height;
    if (left < 0) left = 0;
    if (left > w) left = w - 1;
    if (top < 0) top = 0;
    if (top > h) top = h - 1;
    // Equal edges are treated differently: with Left and Right both 100, a connected frame moves
    // Right to 101, while an unconnected one leaves Right alone and the later check moves Left to
    // 99.
    if (frame.connected) {
        if (right <= left) right = left + 1;
        if (right > w) right = w;
        if (bottom <= top) bottom = top + 1;
        if (bottom > h) bottom = h;
    } else {
        if (right < left) right = left + 1;
        if (right > w) right = w;
        if (bottom < top) bottom = top + 1;
        if (bottom > h) bottom = h;
    }
    // Also catches Left equal to the frame width, which passes the first check: at width 640, Left
    // 640 and Right 700 give Right 640 and then Left 639.
    if (left >= right) left = right - 1;
    if (top >= bottom) top = bottom - 1;
    // The repaired edges reach the filter during activation, without a call to SetDirty.
    PutValue(kValueLeft, left);
    PutValue(kValueTop, top);
    PutValue(kValueRight, right);
    PutValue(kValueBottom, bottom);

    // The ranges hold the low edges below the high ones. Connected, with Left 100, Right 300 and
    // width 640, Left may run from 0 to 299 and Right from 101 to 640.
    SetSpinRange(m_Dlg, IDC_LEFT_SPIN, 0, right - 1);
    SetSpinRange(m_Dlg, IDC_TOP_SPIN, 0, bottom - 1);
    if (frame.connected) {
        SetSpinRange(m_Dlg, IDC_RIGHT_SPIN, left + 1, w);
        SetSpinRange(m_Dlg, IDC_BOTTOM_SPIN, top + 1, h);
    } else {
        SetSpinRange(m_Dlg, IDC_RIGHT_SPIN, left, kUnconnectedSize);
        SetSpinRange(m_Dlg, IDC_BOTTOM_SPIN, top, kUnconnectedSize);
    }
    // Positions follow the ranges because an up-down forces a new position into the range it has
    // at that moment.
    SetSpinPos(m_Dlg, IDC_LEFT_SPIN, left);
    SetSpinPos(m_Dlg, IDC_TOP_SPIN, top);
    SetSpinPos(m_Dlg, IDC_RIGHT_SPIN, right);
    SetSpinPos(m_Dlg, IDC_BOTTOM_SPIN, bottom);
    CheckDlgButton(m_Dlg, IDC_EFFECT_AREA_ENABLE, IsFlagSet(kFlagEffectArea) ? BST_CHECKED : BST_UNCHECKED);
}

// The hook installed by OnActivate is removed first, and the page's own cleanup still runs with
// m_bActivated set.
HRESULT CQEffectPageBase::OnDeactivate()
{
    RemoveHelpHook(m_hwnd);
    OnPageDeactivate();
    m_bActivated = FALSE;
    return S_OK;
}

// ---- Enabling -----------------------------------------------------------------

void CQEffectPageBase::EnableEffectAreaEdits(BOOL enable)
{
    for (int id : kEffectAreaEdits) EnableWindow(GetDlgItem(m_Dlg, id), enable);
}

// Enabled gates everything else: a table control also needs ControlEnabledWhen, and the area edits
// also need the effect-area flag. All of it is read from the working record, so that must be
// updated before the call.
void CQEffectPageBase::EnableControls()
{
    const bool enabled = IsFlagSet(kFlagEnabled);
    auto enable = [&](int id) { EnableWindow(GetDlgItem(m_Dlg, id), enabled && ControlEnabledWhen(id) ? TRUE : FALSE); };
    EnableWindow(GetDlgItem(m_Dlg, IDC_EFFECT_AREA_ENABLE), enabled ? TRUE : FALSE);
    EnableEffectAreaEdits(enabled && IsFlagSet(kFlagEffectArea) ? TRUE : FALSE);
    for (const CheckBoxControl& c : m_description.checks) {
        // The Enable box is skipped, since disabling it along with the rest would leave no way to
        // switch the effect back on.
        if (c.flag != kFlagEnabled) enable(c.id);
    }
    for (const RadioControl& r : m_description.radios) enable(r.id);
    for (const SliderControl& s : m_description.sliders) enable(s.id);
}

void CQEffectPageBase::RunRule(int, bool reruns)
{
    if (reruns) EnableControls();
}

// ---- Messages -----------------------------------------------------------------

void CQEffectPageBase::SetDirty()
{
    // This flag is what makes OnDisconnect revert; the site call tells the hosting frame that
    // there are changes to apply.
    m_bDirty = TRUE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void CQEffectPageBase::PutField(bool isFlag, size_t field)
{
    if (isFlag) PutFlag(field, m_working.flags[field]);
    else PutValue(field, m_working.values[field]);
}

void CQEffectPageBase::OnCheckBox(const CheckBoxControl& box)
{
    VARIANT_BOOL& flag = m_working.flags[box.flag];
    // Toggled from the record and not read from the button, so inverted boxes need no special
    // case. Any value other than VARIANT_TRUE (-1), even 1, becomes VARIANT_TRUE.
    flag = flag == VARIANT_TRUE ? VARIANT_FALSE : VARIANT_TRUE;
    RunRule(box.id, box.reruns);
    PutFlag(box.flag, flag);
    SetDirty();
}

void CQEffectPageBase::OnRadio(const RadioControl& radio)
{
    if (radio.isFlag) m_working.flags[radio.field] = static_cast<VARIANT_BOOL>(radio.value);
    else m_working.values[radio.field] = radio.value;
    // The put precedes the rule here, the reverse of OnCheckBox, so a page's own RunRule finds the
    // filter already holding the new value.
    PutField(radio.isFlag, radio.field);
    RunRule(radio.id, radio.reruns);
    SetDirty();
}

// Puts the value on each movement, so the filter follows the slider while it is being dragged.
void CQEffectPageBase::OnSliderMoved(const SliderControl& slider, LONG position)
{
    m_working.values[slider.value] = position;
    SetLabelNumber(slider.label, position);
    PutValue(slider.value, position);
    SetDirty();
}

LONG CQEffectPageBase::EditValue(int id)
{
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(m_Dlg, id, &ok, FALSE);
    // A number above 2147483647 would not fit a LONG, so it counts as 0, as do empty text and a
    // minus sign.
    return ok && v <= 0x7FFFFFFFu ? static_cast<LONG>(v) : 0;
}

// Replacing the text raises EN_CHANGE, so callers set m_bEditGuard around this. The caret is moved
// to the end so that the user can go on typing.
void CQEffectPageBase::RewriteEdit(int id, LONG value)
{
    SetDlgItemTextA(m_Dlg, id, std::to_string(value).c_str());
    CaretToEnd(m_Dlg, id);
}

void CQEffectPageBase::RepairEmptyEdit(int id)
{
    char text[257];
    GetDlgItemTextA(m_Dlg, id, text, sizeof(text));
    // Empty text, "abc" and "00" all parse as 0 and are rewritten as "0"; "007" parses as 7 and is
    // left as typed.
    if (std::strtol(text, nullptr, 10) != 0) return;
    m_bEditGuard = TRUE;
    RewriteEdit(id, 0);
    m_bEditGuard = FALSE;
}

// Left and Top: refused when they would reach their partner.
void CQEffectPageBase::OnLowEdit(int edit, int partnerEdit, int spin, size_t field)
{
    LONG v = EditValue(edit);
    LONG partner = EditValue(partnerEdit);
    // With Left 120 and Right 300, typing a 3 after the 120 gives 1203, so the edit returns to 120
    // from the record and nothing is put to the filter.
    if (v >= partner) {
        m_bEditGuard = TRUE;
        RewriteEdit(edit, m_working.values[field]);
        m_bEditGuard = FALSE;
        SetDirty();
        return;
    }
    m_working.values[field] = v;
    SetSpinPos(m_Dlg, spin, v);
    PutValue(field, v);
    RepairEmptyEdit(edit);
    SetDirty();
}

// Right and Bottom: push their partner down to one less than themselves.
void CQEffectPageBase::OnHighEdit(int edit, int partnerEdit, int lowSpin, int highSpin, size_t field,
                                  size_t partnerField, bool width)
{
    // Asked for again on each edit, because the input may have been connected or changed since
    // activation.
    PageFrameSize frame = FrameSize();
    const LONG limit = width ? frame.width : frame.height;
    LONG partner = EditValue(partnerEdit);
    LONG v = EditValue(edit);
    // The usual case: the high edge is still above its partner, so only this field changes, and
    // the low up-down's upper limit follows it.
    if (v > partner) {
        m_working.values[field] = v;
        SetSpinRange(m_Dlg, lowSpin, 0, v - 1);
        SetSpinRange(m_Dlg, highSpin, 1, limit);
        SetSpinPos(m_Dlg, highSpin, v);
        PutValue(field, v);
        RepairEmptyEdit(edit);
        SetDirty();
        return;
    }
    // The guard covers the whole push, because rewriting the partner's edit would otherwise
    // re-enter the handlers through EN_CHANGE.
    m_bEditGuard = TRUE;
    // The high edge is at least 1 so that its partner can be 0. An emptied Right gives 1 and Left
    // 0; Right changed to 50 with Left at 100 gives Left 49.
    if (v < 1) {
        RewriteEdit(edit, 1);
        v = 1;
    }
    m_working.values[field] = v;
    m_working.values[partnerField] = v - 1;
    SetDlgItemTextA(m_Dlg, partnerEdit, std::to_string(v - 1).c_str());
    SetSpinRange(m_Dlg, lowSpin, 0, v - 1);
    SetSpinRange(m_Dlg, highSpin, 1, limit);
    SetSpinPos(m_Dlg, lowSpin, v - 1);
    PutValue(field, v);
    PutValue(partnerField, v - 1);
    m_bEditGuard = FALSE;
    SetDirty();
}

INT_PTR CQEffectPageBase::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETCURSOR:
        ShowControlHint(reinterpret_cast<HWND>(wParam), GetDlgItem(m_Dlg, IDC_HINT));
        return TRUE;
    case WM_HELP:
        ShowFilterHelp(m_szDisplayName);
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        auto hdc = reinterpret_cast<HDC>(wParam);
        auto control = reinterpret_cast<HWND>(lParam);
        if (control == GetDlgItem(m_Dlg, IDC_HINT)) return PaintBlueStatic(hdc);
        // A zero brush means the page has no colour of its own for this control, and the base
        // class handles the message.
        if (INT_PTR brush = OnPageColorStatic(hdc, control)) return brush;
        break;
    }
    case WM_COMMAND: {
        // Before activation the records and controls may not agree yet, so commands go straight to
        // the base class.
        if (!m_bActivated) break;
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        if (id == IDC_EFFECT_AREA_ENABLE) {
            // This box is not in the page's tables, so an entry is made up for it; its rerun
            // setting makes a click enable or disable the area edits.
            OnCheckBox(CheckBoxControl{IDC_EFFECT_AREA_ENABLE, kFlagEffectArea, false, true});
            break;
        }
        bool handled = false;
        for (const CheckBoxControl& c : m_description.checks) {
            if (c.id == id) {
                OnCheckBox(c);
                handled = true;
                break;
            }
        }
        for (const RadioControl& r : m_description.radios) {
            if (!handled && r.id == id) {
                OnRadio(r);
                handled = true;
            }
        }
        // The page's own controls are offered the command before the shared edits, so an override
        // that returns true keeps it from them.
        if (handled || OnPageCommand(id, code)) break;
        if (code != EN_CHANGE || m_bEditGuard) break;
        switch (id) {
        case IDC_LEFT: OnLowEdit(IDC_LEFT, IDC_RIGHT, IDC_LEFT_SPIN, kValueLeft); break;
        case IDC_TOP: OnLowEdit(IDC_TOP, IDC_BOTTOM, IDC_TOP_SPIN, kValueTop); break;
        case IDC_RIGHT:
            OnHighEdit(IDC_RIGHT, IDC_LEFT, IDC_LEFT_SPIN, IDC_RIGHT_SPIN, kValueRight, kValueLeft, true);
            break;
        case IDC_BOTTOM:
            OnHighEdit(IDC_BOTTOM, IDC_TOP, IDC_TOP_SPIN, IDC_BOTTOM_SPIN, kValueBottom, kValueTop, false);
            break;
        default: break;
        }
        break;
    }
    case WM_HSCROLL:
        if (m_bActivated) {
            for (const SliderControl& s : m_description.sliders) {
                HWND slider = GetDlgItem(m_Dlg, s.id);
                // Scroll messages identify their control by window handle in lParam, so the sender
                // is matched by handle and not by id.
                if (slider && reinterpret_cast<HWND>(lParam) == slider) {
                    // The position is asked of the trackbar, since wParam carries it only for some
                    // scroll codes.
                    OnSliderMoved(s, static_cast<LONG>(SendMessageA(slider, TBM_GETPOS, 0, 0)));
                    return 0;
                }
            }
        }
        break;
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
}

// The base class fills the structure first; the help file is added only if that succeeded.
HRESULT CQEffectPageBase::GetPageInfo(PROPPAGEINFO* info)
{
    HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    return FAILED(hr) ? hr : SetPageHelpFile(info, m_szDisplayName);
}

HRESULT CQEffectPageBase::Help(LPCOLESTR)
{
    // The launcher's result is dropped and the host gets S_OK, whereas the WM_HELP branch uses
    // ShowFilterHelp, which tells the user about a failure.
    LaunchFilterHelp(m_szDisplayName);
    return S_OK;
}
