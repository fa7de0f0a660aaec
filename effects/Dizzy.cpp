#include "effects/Dizzy.h"
#include "effects/EffectSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// trunc(v x 65536) as a 16.16 value. A NaN or out-of-range product (a
// degenerate 1 x 1 region divides 0 by 0) gives INT32_MIN, as the x86
// truncating conversion does, instead of undefined behaviour.
int32_t ToFixed(double v)
{
    const double scaled = v * 65536.0;
    if (!(scaled >= -2147483648.0 && scaled < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// Three quarters of the history pixel and one quarter of the input pixel, as
// one packed multiply-add: the first byte keeps its two low bits.
inline void Blend(const BYTE* h, const BYTE* p, BYTE* out)
{
    const uint32_t h24 = h[0] | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16;
    const uint32_t p24 = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    const uint32_t r = ((h24 & 0xFCFCFFu) * 3u + (p24 & 0xFCFCFFu)) >> 2;
    out[0] = static_cast<BYTE>(r);
    out[1] = static_cast<BYTE>(r >> 8);
    out[2] = static_cast<BYTE>(r >> 16);
}

// One 16.16 accumulator pair. The additions wrap as 32-bit values, and the
// integer part is taken with a flooring shift.
struct Walker {
    uint32_t x, y;
    // Position in a w x h region, clamped to its first and last pixel; a
    // column beyond a side edge runs into the neighbouring row.
    int64_t Index(LONG w, int64_t last) const
    {
        const int64_t col = static_cast<int32_t>(x) >> 16;
        const int64_t row = static_cast<int32_t>(y) >> 16;
        return std::clamp<int64_t>(col + row * w, 0, last);
    }
};
}  // namespace

DizzySteps DizzySamplingSteps(LONG w, LONG h, double t, double zoom)
{
    const double hw = static_cast<double>(w / 2);
    const double hh = static_cast<double>(h / 2);
    const double a = 5.0 * std::sin(1.9 * t + 5.0) + 10.0 * std::sin(t);
    const double q = (hw * hw + hh * hh) * zoom;
    const double m = w > h ? hw : hh;
    const double k = w > h ? hh : hw;
    const double c = a >= 0.0 ? std::min(m, a) : std::max(-m, a);
    const double kc = ((m - std::fabs(c)) * m + k * k) / q;
    const double ks = k * c / q;
    DizzySteps s;
    s.colX = ToFixed(kc);
    s.colY = ToFixed(ks);
    s.rowX = ToFixed(ks * hh - kc * hw + hw + 2.0 * std::cos(5.0 * t));
    s.rowY = ToFixed(hh - (kc * hh + ks * hw) + 2.0 * std::sin(6.0 * t));
    return s;
}

std::unique_ptr<BYTE[]> CQDizzyFilter::AllocateHistory(size_t bytes)
{
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[bytes]);
}

HRESULT CQDizzyFilter::StartStreaming()
{
    m_state.reset();
    const LONG width = FrameWidth();
    const LONG height = FrameHeight();
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    // Without history (no memory, or no frame) every frame passes through
    // unchanged; streaming itself goes ahead.
    if (width > 0 && rows > 0 && rows <= INT32_MAX) {
        const size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(rows) * 3;
        std::unique_ptr<State> state(new (std::nothrow) State);
        if (state) state->storage = AllocateHistory(frameBytes * 2);
        if (state && state->storage) {
            std::memset(state->storage.get(), 0, frameBytes * 2);
            state->history = state->storage.get();
            state->work = state->storage.get() + frameBytes;
            state->width = width;
            state->rows = static_cast<LONG>(rows);
            state->t = 0.0;
            m_state = std::move(state);
        }
    }
    return CQEFXCommon::StartStreaming();
}

HRESULT CQDizzyFilter::StopStreaming()
{
    m_state.reset();
    return CQEFXCommon::StopStreaming();
}

CQDizzyFilter::State* CQDizzyFilter::StateFor(const FrameBuffers& frame)
{
    // The history is sized once per stream; a frame of any other size (a
    // reconnection while streaming) passes through rather than resizing on
    // the streaming thread.
    State* s = m_state.get();
    if (s && s->width == frame.width && s->rows == frame.height) return s;
    CopyFrame(frame);
    return nullptr;
}

void CQDizzyFilter::BeginFrame(LONG w, LONG h)
{
    State& s = *m_state;
    s.speed = m_lRotationSpeed.load(std::memory_order_relaxed) / 1000.0;
    // In double, so a stored ZoomLevel near the LONG limit cannot overflow.
    s.zoom = (static_cast<double>(m_lZoomLevel.load(std::memory_order_relaxed)) + 1000.0) / 1000.0;
    s.steps = DizzySamplingSteps(w, h, s.t, s.zoom);
    s.t += s.speed;
    if (s.t > kPhaseLimit) s.t = 0.0;
}

void CQDizzyFilter::ProcessFrame(const FrameBuffers& f)
{
    State* s = StateFor(f);
    if (!s) return;
    const LONG w = f.width;
    const LONG h = f.height;
    BeginFrame(w, h);
    const int64_t last = int64_t{w} * h - 1;
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    const DizzySteps st = s->steps;
    Walker origin{static_cast<uint32_t>(st.rowX), static_cast<uint32_t>(st.rowY)};
    for (LONG j = 0; j < h; ++j) {
        const BYTE* in = f.SrcRow(j);
        BYTE* out = s->work + static_cast<size_t>(j) * rowBytes;
        Walker p = origin;
        for (LONG i = 0; i < w; ++i) {
            Blend(s->history + p.Index(w, last) * 3, in + i * 3, out + i * 3);
            p.x += static_cast<uint32_t>(st.colX);
            p.y += static_cast<uint32_t>(st.colY);
        }
        origin.x -= static_cast<uint32_t>(st.colY);
        origin.y += static_cast<uint32_t>(st.colX);
    }
    for (LONG j = 0; j < h; ++j) std::memcpy(f.DstRow(j), s->work + static_cast<size_t>(j) * rowBytes, rowBytes);
    std::swap(s->history, s->work);
}

void CQDizzyFilter::ProcessArea(const FrameBuffers& f, const EffectArea& a)
{
    State* s = StateFor(f);
    if (!s) return;
    CopyFrame(f);
    const LONG w = a.Width();
    const LONG h = a.Height();
    BeginFrame(w, h);
    const int64_t last = int64_t{w} * h - 1;
    const size_t width = static_cast<size_t>(f.width);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    // Packed offset of the area's first pixel in history and work frames.
    const size_t base = (static_cast<size_t>(a.originRow) * width + static_cast<size_t>(a.left)) * 3;
    const DizzySteps st = s->steps;
    Walker origin{static_cast<uint32_t>(st.rowX), static_cast<uint32_t>(st.rowY)};
    for (LONG k = 0; k < h; ++k) {
        const BYTE* in = f.SrcRow(a.originRow + k) + a.left * 3;
        BYTE* out = s->work + base + static_cast<size_t>(k) * width * 3;
        Walker p = origin;
        for (LONG i = 0; i < w; ++i) {
            const int64_t index = p.Index(w, last);
            const int64_t row = index / w;
            const int64_t col = index - row * w;
            Blend(s->history + base + (static_cast<size_t>(row) * width + static_cast<size_t>(col)) * 3, in + i * 3,
                  out + i * 3);
            p.x += static_cast<uint32_t>(st.colX);
            p.y += static_cast<uint32_t>(st.colY);
        }
        origin.x -= static_cast<uint32_t>(st.colY);
        origin.y += static_cast<uint32_t>(st.colX);
    }
    for (LONG k = 0; k < h; ++k) {
        const size_t at = base + static_cast<size_t>(k) * width * 3;
        std::memcpy(f.DstRow(a.originRow + k) + a.left * 3, s->work + at, rowBytes);
    }
    std::swap(s->history, s->work);
}
