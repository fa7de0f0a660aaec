// The Dizzy filter: every output frame is three quarters of the previous
// output, slightly enlarged, turned and shifted about the centre, and one
// quarter of the current input, so the picture leaves spiralling echoes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/EffectSupport.h"
#include "effects/IQMVDizzy.h"

// 16.16 fixed-point steps that walk a w x h region through the history.
struct DizzySteps {
    int32_t colX;  // per column, in x
    int32_t colY;  // per column, in y
    int32_t rowX;  // first row's origin, in x
    int32_t rowY;  // first row's origin, in y
};

// The steps for phase t and zoom factor `zoom`, in double precision.
DizzySteps DizzySamplingSteps(LONG w, LONG h, double t, double zoom);

class CQDizzyFilter : public CQEffectFilterBase<CQDizzyFilter, IQMVDizzy, kaleidos_desc::kDizzy> {
    using Row = kaleidos_desc::dizzy::Row;

public:
    // The phase restarts once it has grown past this.
    static constexpr double kPhaseLimit = 5700000.0;

    // IQMVDizzy (the common properties come from CQEffectProperties).
    HRESULT get_ZoomLevel(LONG* value) override { return GetLong(m_lZoomLevel, value); }
    HRESULT put_ZoomLevel(LONG value) override { return PutRow(m_lZoomLevel, value, Row::ZoomLevel); }
    HRESULT get_RotationSpeed(LONG* value) override { return GetLong(m_lRotationSpeed, value); }
    HRESULT put_RotationSpeed(LONG value) override { return PutRow(m_lRotationSpeed, value, Row::RotationSpeed); }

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
    using CQEffectFilterBase::CQEffectFilterBase;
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

    std::atomic<LONG> m_lZoomLevel{Default(Row::ZoomLevel)};
    std::atomic<LONG> m_lRotationSpeed{Default(Row::RotationSpeed)};
    std::unique_ptr<State> m_state;

public:
    static constexpr OwnField<CQDizzyFilter> kFields[] = {
        {Row::ZoomLevel, &CQDizzyFilter::m_lZoomLevel},
        {Row::RotationSpeed, &CQDizzyFilter::m_lRotationSpeed},
    };
};
