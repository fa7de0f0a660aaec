// The frame of every effect page: binding to the filter, the live-edit and
// revert model, the effect-area group, check box, radio, slider and edit
// actions, the enabling rule, the hint area and the help key. An effect page
// describes its record and controls and fills in the hooks it needs.
#pragma once
#include <span>
#include <type_traits>
#include <vector>

#include "effects/EffectDescription.h"
#include "frame/IQMMCommon.h"
#include "frame/TransformFilter.h"  // CQUILCommon, the mix-in shared with the filters
#include "pages/Help.h"
#include "platform/media/proppage.h"
#include "platform/win32/gdi.h"

// A settings record: the flags (VARIANT_BOOL) and then the 32-bit values, in
// the page's record order. Every record starts with Enabled and
// EffectAreaEnabled, and with Left, Top, Right and Bottom.
struct PageRecord {
    std::vector<VARIANT_BOOL> flags;
    std::vector<LONG> values;
    bool operator==(const PageRecord&) const = default;
};
inline constexpr size_t kFlagEnabled = 0;
inline constexpr size_t kFlagEffectArea = 1;
inline constexpr size_t kValueLeft = 0;
inline constexpr size_t kValueTop = 1;
inline constexpr size_t kValueRight = 2;
inline constexpr size_t kValueBottom = 3;

// A check box bound to a flag; `inverted` boxes are checked while the flag
// is not VARIANT_TRUE. `reruns` boxes run EnableControls after a click.
struct CheckBoxControl {
    int id;
    size_t flag;
    bool inverted;
    bool reruns;
};
// A radio button storing `value` into a flag (`isFlag`) or a value field.
struct RadioControl {
    int id;
    bool isFlag;
    size_t field;
    LONG value;
    bool reruns;
};
// A horizontal trackbar bound to a value, with its value label. A range
// that follows the frame is worked out from the frame size at activation.
struct SliderControl {
    int id;
    size_t value;
    int label;
    LONG min, max;
    LONG pageSize;
    kaleidos_desc::FrameRange frame{};
};

struct PageDescription {
    int dialogId;
    int titleId;
    const char* fallbackName;
    size_t flagCount;
    size_t valueCount;
    std::span<const CheckBoxControl> checks;  // the Enable box among them
    std::span<const RadioControl> radios;
    std::span<const SliderControl> sliders;
};

// The frame size a page works with: the connected input's, else 1600 x 1600.
struct PageFrameSize {
    bool connected;
    LONG width, height;
};

class CQEffectPageBase : public CBasePropertyPage, public CQUILCommon {
public:
    static constexpr LONG kUnconnectedSize = 1600;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT Help(LPCOLESTR helpDir) override;

    const char* DisplayName() const { return m_szDisplayName; }
    const PageRecord& Applied() const { return m_applied; }
    const PageRecord& Working() const { return m_working; }
    BOOL IsActivated() const { return m_bActivated; }

    // Shows the string-table text of the control under the mouse in the hint
    // area (empty when the table has none), when that control changed.
    void ShowControlHint(HWND underMouse, HWND hintArea);

protected:
    CQEffectPageBase(IUnknown* outer, HRESULT* phr, const PageDescription& description);
    // The final release disconnects first; this only covers a page destroyed
    // without one.
    ~CQEffectPageBase() override;

    // The effect interface, kept by the typed layer (CQEffectPage).
    virtual HRESULT QueryEffect(IUnknown* object) = 0;
    virtual void ReleaseEffect() = 0;
    virtual bool HasEffect() const = 0;
    virtual IUnknown* EffectUnknown() const = 0;
    virtual void GetFlag(size_t index, VARIANT_BOOL* value) = 0;
    virtual void PutFlag(size_t index, VARIANT_BOOL value) = 0;
    virtual void GetValue(size_t index, LONG* value) = 0;
    virtual void PutValue(size_t index, LONG value) = 0;
    // Connection reads, activation reads, apply and revert writes: every
    // field in record order unless a page says otherwise.
    virtual void ReadRecord(PageRecord& record);
    virtual void WriteRecord(const PageRecord& record);

    // Hooks for the pages' own controls.
    virtual void EnableControls();
    // While Enabled is set: whether a control of the tables is enabled.
    virtual bool ControlEnabledWhen(int id) { return true; }
    // The rule a check box or radio button runs after its change.
    virtual void RunRule(int id, bool reruns);
    // Before the sliders are set (the working record may still change).
    virtual void PrepareActivation(const PageFrameSize& frame) {}
    virtual void SliderRange(const SliderControl& slider, const PageFrameSize& frame, LONG* min, LONG* max);
    // After the effect-area step of activation.
    virtual void AfterEffectArea(const PageFrameSize& frame) {}
    virtual void OnSliderMoved(const SliderControl& slider, LONG position);
    // A command from a control outside the tables; true when handled.
    virtual bool OnPageCommand(int id, WORD code) { return false; }
    // WM_CTLCOLORSTATIC for a static other than the hint area; 0 for none.
    virtual INT_PTR OnPageColorStatic(HDC hdc, HWND control) { return 0; }
    virtual void OnPageDeactivate() {}

    // Shared routines.
    void SetDirty();
    void RepairEmptyEdit(int id);
    PageFrameSize FrameSize();
    // An edit's text as an unsigned decimal number, 0 when it is none.
    LONG EditValue(int id);
    void SetLabelNumber(int id, LONG value);
    // Enables the effect-area edits and up-downs.
    void EnableEffectAreaEdits(BOOL enable);
    bool IsFlagSet(size_t flag) const { return m_working.flags[flag] == VARIANT_TRUE; }

    char m_szDisplayName[kTextBufferSize] = {};
    PageRecord m_applied;
    PageRecord m_working;
    BOOL m_bActivated = FALSE;
    IQMMCommon* m_pCommon = nullptr;
    BOOL m_bEditGuard = FALSE;
    const PageDescription& m_description;
    // The control whose hint the hint area shows.
    HWND m_hHintControl = nullptr;

private:
    void OnCheckBox(const CheckBoxControl& box);
    void OnRadio(const RadioControl& radio);
    void OnLowEdit(int edit, int partnerEdit, int spin, size_t field);
    void OnHighEdit(int edit, int partnerEdit, int lowSpin, int highSpin, size_t field, size_t partnerField, bool width);
    void ActivateEffectArea(const PageFrameSize& frame);
    void RewriteEdit(int id, LONG value);
    void PutField(bool isFlag, size_t field);
};

// Accessors of one bound property on the effect interface I.
template <class I>
struct FlagAccessor {
    HRESULT (I::*get)(VARIANT_BOOL*);
    HRESULT (I::*put)(VARIANT_BOOL);
};
template <class I>
struct ValueAccessor {
    HRESULT (I::*get)(LONG*);
    HRESULT (I::*put)(LONG);
};

// The accessor tables of a settings struct that lists its fields, flags first
// and then values, in record order through Exchange(effect, op), where op is
// called as op(effect, field, getter, putter).
template <class I, class Settings>
struct RecordAccessors {
    std::vector<FlagAccessor<I>> flags;
    std::vector<ValueAccessor<I>> values;

    RecordAccessors()
    {
        Settings settings{};
        settings.Exchange(static_cast<I*>(nullptr), Collector{this});
    }

private:
    struct Collector {
        RecordAccessors* self;
        template <class T, class V>
        void operator()(I*, T&, HRESULT (I::*get)(V*), HRESULT (I::*put)(V)) const
        {
            if constexpr (std::is_same_v<V, VARIANT_BOOL>) self->flags.push_back({get, put});
            else self->values.push_back({get, put});
        }
    };
};

// The typed layer: holds the effect interface I (IID *iid) and calls its
// get_ and put_ methods (vtable calls, not IDispatch) by the record's tables.
template <class I, const IID* iid>
class CQEffectPage : public CQEffectPageBase {
protected:
    CQEffectPage(IUnknown* outer, HRESULT* phr, const PageDescription& description,
                 std::span<const FlagAccessor<I>> flags, std::span<const ValueAccessor<I>> values)
        : CQEffectPageBase(outer, phr, description), m_flags(flags), m_values(values)
    {
    }
    ~CQEffectPage() override { ReleaseEffect(); }

    HRESULT QueryEffect(IUnknown* object) override
    {
        ReleaseEffect();
        return object->QueryInterface(*iid, reinterpret_cast<void**>(&m_pEffect));
    }
    void ReleaseEffect() override
    {
        if (m_pEffect) m_pEffect->Release();
        m_pEffect = nullptr;
    }
    bool HasEffect() const override { return m_pEffect != nullptr; }
    IUnknown* EffectUnknown() const override { return m_pEffect; }
    void GetFlag(size_t i, VARIANT_BOOL* v) override { (m_pEffect->*m_flags[i].get)(v); }
    void PutFlag(size_t i, VARIANT_BOOL v) override { (m_pEffect->*m_flags[i].put)(v); }
    void GetValue(size_t i, LONG* v) override { (m_pEffect->*m_values[i].get)(v); }
    void PutValue(size_t i, LONG v) override { (m_pEffect->*m_values[i].put)(v); }

    I* m_pEffect = nullptr;

private:
    std::span<const FlagAccessor<I>> m_flags;
    std::span<const ValueAccessor<I>> m_values;
};
