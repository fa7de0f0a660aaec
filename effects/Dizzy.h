// The Dizzy filter: every output frame is three quarters of the previous
// output, slightly enlarged, turned and shifted about the centre, and one
// quarter of the current input, so the picture leaves spiralling echoes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/IQMVDizzy.h"
#include "frame/CommonImpl.h"
#include "frame/EffectFilter.h"
#include "frame/FilterDispatch.h"
#include "frame/ModuleIds.h"

// 16.16 fixed-point steps that walk a w x h region through the history.
struct DizzySteps {
    int32_t colX;  // per column, in x
    int32_t colY;  // per column, in y
    int32_t rowX;  // first row's origin, in x
    int32_t rowY;  // first row's origin, in y
};

// The steps for phase t and zoom factor `zoom`, in double precision.
DizzySteps DizzySamplingSteps(LONG w, LONG h, double t, double zoom);

class CQDizzyFilter : public CQEFXCommon,
                      public CFilterDispatchImpl<CQEffectProperties<CQDizzyFilter, IQMVDizzy>, &IID_IQMVDizzy>,
                      public CQDAVCmnImp {
public:
    static constexpr LONG kDefaultZoomLevel = 10;
    static constexpr LONG kDefaultRotationSpeed = 20;
    static constexpr LONG kMaxZoomLevel = 1000;
    static constexpr LONG kMaxRotationSpeed = 1000;
    // The phase restarts once it has grown past this.
    static constexpr double kPhaseLimit = 5700000.0;

    CQDizzyFilter(IUnknown* outer, HRESULT* phr);
    ~CQDizzyFilter() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQMVDizzy (the common properties come from CQEffectProperties).
    HRESULT get_ZoomLevel(LONG* value) override { return GetLong(m_lZoomLevel, value); }
    HRESULT put_ZoomLevel(LONG value) override { return PutClamped(m_lZoomLevel, value, 0, kMaxZoomLevel); }
    HRESULT get_RotationSpeed(LONG* value) override { return GetLong(m_lRotationSpeed, value); }
    HRESULT put_RotationSpeed(LONG value) override
    {
        return PutClamped(m_lRotationSpeed, value, 0, kMaxRotationSpeed);
    }

    HRESULT Serialize(CQWArchive& archive) override;

    // Size the history for the current frame and start it black; release it.
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

    // The sway phase of the next frame; 0 when no stream has started. Like
    // the rest of the stream state, read it only while no frame is processed.
    double Phase() const { return m_state ? m_state->t : 0.0; }
    // Whether streaming state is in place (false before StartStreaming, after
    // StopStreaming and when the history could not be allocated).
    bool HasHistory() const { return m_state != nullptr; }

protected:
    const char* DisplayName() const override;
    const CLSID* PropertyPages(ULONG* count) const override;
    // Allocates the history storage; nullptr when it cannot be had.
    virtual std::unique_ptr<BYTE[]> AllocateHistory(size_t bytes);

private:
    // Per-stream state, owned by the streaming thread and the streaming hooks.
    struct State {
        std::unique_ptr<BYTE[]> storage;  // two packed frames, width x rows x 3 bytes each
        BYTE* history = nullptr;          // previous output
        BYTE* work = nullptr;             // the output being built
        LONG width = 0;
        LONG rows = 0;
        DizzySteps steps{};
        double t = 0.0;
        double speed = 0.0;
        double zoom = 1.0;
    };

    // Reads the parameters and works out this frame's steps for a w x h
    // region, advancing the phase.
    void BeginFrame(LONG w, LONG h);
    // The state when it fits this frame; otherwise the frame is copied.
    State* StateFor(const FrameBuffers& frame);

    std::atomic<LONG> m_lZoomLevel{kDefaultZoomLevel};
    std::atomic<LONG> m_lRotationSpeed{kDefaultRotationSpeed};
    std::unique_ptr<State> m_state;
};
