#include "effects/Rain.h"
#include "effects/EffectSupport.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr int kHeightShift = 16;   // heights are 16.16 fixed point
constexpr int kDampingShift = 16;
constexpr int kSlopeShift = kHeightShift - 1;

// Entry t is s x |s| for the signed byte s that t encodes.
constexpr std::array<int32_t, 256> kSlopeTable = [] {
    std::array<int32_t, 256> table{};
    for (int32_t t = 0; t < 256; ++t) table[t] = t < 128 ? t * t : -(256 - t) * (256 - t);
    return table;
}();

// Height arithmetic wraps at 32 bits instead of overflowing.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul(int32_t a, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(a) * k); }

LONG Clamp(LONG v, LONG high) { return v < 0 ? 0 : (v > high ? high : v); }

void CopyPixel(BYTE* dst, const BYTE* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}
}  // namespace

// ---- Parameters -------------------------------------------------------------

HRESULT CQRainFilter::put_RandomRain(VARIANT_BOOL value)
{
    const LONG flag = value != 0 ? 1 : 0;
    const LONG stored = m_randomRain.load(std::memory_order_relaxed);
    if (stored == flag) return S_OK;
    // Every return to random rain begins with a new shower.
    if (flag && stored <= 0) m_showerResetPending.store(true, std::memory_order_relaxed);
    m_randomRain.store(flag, std::memory_order_relaxed);
    return S_OK;
}

CQRainFilter::Params CQRainFilter::Snapshot() const
{
    // Values read from settings may lie outside the put ranges; they count
    // work per frame, so they are limited where they are used.
    return {m_randomRain.load(std::memory_order_relaxed),
            std::clamp(m_waveSpeed.load(std::memory_order_relaxed), kMinWaveSpeed, kMaxWaveSpeed),
            std::clamp(m_density.load(std::memory_order_relaxed), kMinDensity, kMaxDensity)};
}

// ---- Negotiation and streaming ----------------------------------------------

void CQRainFilter::ResetShower()
{
    m_showerResetPending.store(false, std::memory_order_relaxed);
    m_shower = ShowerState{};
}

CQRainFilter::ShowerState CQRainFilter::Shower() const
{
    return m_showerResetPending.load(std::memory_order_relaxed) ? ShowerState{} : m_shower;
}

bool CQRainFilter::AllocateStreamState(size_t cells)
{
    m_grids.reset(new (std::nothrow) int32_t[3 * cells]);
    m_displacement.reset(new (std::nothrow) int8_t[2 * cells]);
    return m_grids && m_displacement;
}

void CQRainFilter::ReleaseStreamState()
{
    m_grids.reset();
    m_displacement.reset();
    m_current = m_previous = m_scratch = nullptr;
    m_gridWidth = m_gridHeight = 0;
    m_streamWidth = m_streamHeight = 0;
}

HRESULT CQRainFilter::StartStreaming()
{
    ResetShower();
    ReleaseStreamState();
    const LONG width = FrameWidth();
    const LONG height = FrameHeight();
    // Without water of at least 5 x 5 cells, or without the memory for it,
    // frames pass through unchanged.
    if (width >= kDesc.minWidth && height >= kDesc.minHeight) {
        const LONG gw = width / 2 + 1;
        const LONG gh = height / 2 + 1;
        const size_t cells = static_cast<size_t>(gw) * static_cast<size_t>(gh);
        if (AllocateStreamState(cells)) {
            std::memset(m_grids.get(), 0, 3 * cells * sizeof(int32_t));
            std::memset(m_displacement.get(), 0, 2 * cells);
            m_current = m_grids.get();
            m_previous = m_current + cells;
            m_scratch = m_previous + cells;
            m_gridWidth = gw;
            m_gridHeight = gh;
            m_streamWidth = width;
            m_streamHeight = height;
        } else {
            ReleaseStreamState();
        }
    }
    return CQEFXCommon::StartStreaming();
}

HRESULT CQRainFilter::StopStreaming()
{
    ReleaseStreamState();
    return CQEFXCommon::StopStreaming();
}

bool CQRainFilter::StateFits(const FrameBuffers& frame) const
{
    return m_current && frame.width == m_streamWidth && frame.height == m_streamHeight;
}

// ---- Simulation -------------------------------------------------------------

int8_t CQRainFilter::Slope(int32_t difference)
{
    const uint32_t t = static_cast<uint32_t>(difference >> kSlopeShift) & 0xFF;
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(kSlopeTable[t]) & 0xFF));
}

int32_t CQRainFilter::DrawAmplitude()
{
    const int32_t depth = -2 - static_cast<int32_t>(m_random.Draw() >> 28);
    return Mul(depth, 1u << kHeightShift);
}

void CQRainFilter::MakeDrop(int32_t amplitude)
{
    const LONG gw = m_gridWidth;
    const LONG gx = static_cast<LONG>(m_random.Draw() % static_cast<uint32_t>(gw - 4)) + 2;
    const LONG gy = static_cast<LONG>(m_random.Draw() % static_cast<uint32_t>(m_gridHeight - 4)) + 2;
    const int32_t half = amplitude / 2;
    const int32_t quarter = amplitude / 4;
    // Same values in both grids: the drop starts without velocity.
    for (int32_t* grid : {m_current, m_previous}) {
        int32_t* centre = grid + gy * gw + gx;
        centre[-gw - 1] = quarter;
        centre[-gw] = half;
        centre[-gw + 1] = quarter;
        centre[-1] = half;
        centre[0] = amplitude;
        centre[1] = half;
        centre[gw - 1] = quarter;
        centre[gw] = half;
        centre[gw + 1] = quarter;
    }
}

void CQRainFilter::FixedRain(LONG density)
{
    m_shower.amplitude = DrawAmplitude();
    for (LONG i = 0; i < density; ++i) MakeDrop(m_shower.amplitude);
}

void CQRainFilter::AdvancePhase()
{
    ShowerState& s = m_shower;
    switch (s.phase) {
    case 0: {
        const uint32_t r = m_random.Draw() >> 23;
        s.phase = 1;
        s.counter = static_cast<LONG>(r) + 100;
        s.probability = 0;
        s.step = static_cast<LONG>(0xFFFFFFu / (r + 100));
        s.amplitude = DrawAmplitude();
        s.peak = static_cast<LONG>(2u << (m_random.Draw() >> 30));
        break;
    }
    case 1:
        s.phase = 2;
        s.counter = 16 * s.peak - 16;
        s.probability = 0xFFFFFF;
        s.intensity = 1;
        s.step = 1;
        break;
    case 2:
        s.phase = 3;
        s.counter = static_cast<LONG>(m_random.Draw() >> 22) + 1000;
        s.step = 0;
        break;
    case 3:
        s.phase = 4;
        s.counter = 16 * s.peak - 16;
        s.step = -1;
        break;
    case 4: {
        const uint32_t r = m_random.Draw() >> 24;
        s.phase = 5;
        s.counter = static_cast<LONG>(r) + 60;
        s.step = -static_cast<LONG>(s.probability / (r + 60));
        break;
    }
    default:
        s.phase = 0;
        s.counter = static_cast<LONG>(m_random.Draw() >> 23) + 500;
        s.probability = 0;
        break;
    }
}

void CQRainFilter::RandomRain()
{
    ShowerState& s = m_shower;
    if (s.counter == 0) AdvancePhase();
    switch (s.phase) {
    case 1:
    case 5:
        if ((m_random.Draw() >> 8) < s.probability) MakeDrop(s.amplitude);
        s.probability += static_cast<uint32_t>(s.step);
        break;
    case 2:
    case 3:
    case 4:
        for (LONG i = 0, n = s.intensity / 16; i < n; ++i) MakeDrop(s.amplitude);
        s.intensity += s.step;
        break;
    default:
        break;
    }
    s.counter -= 1;
}

void CQRainFilter::Step()
{
    const LONG gw = m_gridWidth;
    const LONG gh = m_gridHeight;
    const int32_t* cur = m_current;
    const int32_t* prev = m_previous;
    int32_t* scratch = m_scratch;
    for (LONG gy = 1; gy <= gh - 2; ++gy) {
        for (LONG gx = 1; gx <= gw - 2; ++gx) {
            const LONG i = gy * gw + gx;
            const int32_t c = cur[i];
            const int32_t v = Sub(c, prev[i]);
            int32_t s8 = Add(Add(cur[i - gw - 1], cur[i - gw]), cur[i - gw + 1]);
            s8 = Add(Add(s8, cur[i - 1]), cur[i + 1]);
            s8 = Add(Add(Add(s8, cur[i + gw - 1]), cur[i + gw]), cur[i + gw + 1]);
            const int32_t wave = Sub(s8, Mul(c, 9)) >> 3;
            scratch[i] = Sub(Add(Add(c, v), wave), v >> kDampingShift);
        }
    }
    int32_t* next = m_previous;
    for (LONG gy = 1; gy <= gh - 2; ++gy) {
        for (LONG gx = 1; gx <= gw - 2; ++gx) {
            const LONG i = gy * gw + gx;
            const int32_t cross = Add(Add(scratch[i - gw], scratch[i + gw]), Add(scratch[i - 1], scratch[i + 1]));
            next[i] = Add(cross, Mul(scratch[i], 60)) >> 6;
        }
    }
    m_previous = m_current;
    m_current = next;
}

void CQRainFilter::ComputeDisplacement()
{
    const LONG gw = m_gridWidth;
    const int32_t* cur = m_current;
    int8_t* map = m_displacement.get();
    for (LONG gy = 0; gy <= m_gridHeight - 2; ++gy) {
        for (LONG gx = 0; gx <= gw - 2; ++gx) {
            const LONG i = gy * gw + gx;
            map[2 * i] = Slope(Sub(cur[i], cur[i + 1]));
            map[2 * i + 1] = Slope(Sub(cur[i], cur[i + gw]));
        }
    }
}

void CQRainFilter::Simulate(const Params& params)
{
    if (m_showerResetPending.load(std::memory_order_relaxed)) ResetShower();
    if (params.randomRain > 0)
        RandomRain();
    else
        FixedRain(params.density);
    for (LONG i = 0; i < params.waveSpeed; ++i) Step();
    ComputeDisplacement();
}

// ---- Rendering ----------------------------------------------------------------

void CQRainFilter::Render(const FrameBuffers& f, LONG x0, LONG x1, LONG y0, LONG y1) const
{
    const LONG gw = m_gridWidth;
    const int8_t* map = m_displacement.get();
    const LONG maxX = f.width - 1;
    const LONG maxY = f.height - 1;
    // Blocks start on even pixels and need their partner column and row.
    x0 = std::max<LONG>(x0, 0);
    y0 = std::max<LONG>(y0, 0);
    x0 += x0 & 1;
    y0 += y0 & 1;
    x1 = std::min(x1, f.width - 2);
    y1 = std::min(y1, f.height - 2);
    for (LONG y = y0; y <= y1; y += 2) {
        BYTE* out0 = f.DstRow(y);
        BYTE* out1 = f.DstRow(y + 1);
        for (LONG x = x0; x <= x1; x += 2) {
            const int8_t* e = map + 2 * ((y / 2) * gw + x / 2);
            const int8_t* right = e + 2;
            const int8_t* below = e + 2 * gw;
            const LONG sx0 = Clamp(x + e[0], maxX);
            const LONG sy0 = Clamp(y + e[1], maxY);
            const LONG sx1 = Clamp(x + 1 + (e[0] + right[0]) / 2, maxX);
            const LONG sy1 = Clamp(y + 1 + (e[1] + below[1]) / 2, maxY);
            const BYTE* in0 = f.SrcRow(sy0);
            const BYTE* in1 = f.SrcRow(sy1);
            CopyPixel(out0 + 3 * x, in0 + 3 * sx0);
            CopyPixel(out0 + 3 * (x + 1), in0 + 3 * sx1);
            CopyPixel(out1 + 3 * x, in1 + 3 * sx0);
            CopyPixel(out1 + 3 * (x + 1), in1 + 3 * sx1);
        }
    }
}

void CQRainFilter::ProcessFrame(const FrameBuffers& f)
{
    const Params params = Snapshot();
    if (!StateFits(f)) {
        CopyFrame(f);
        return;
    }
    Simulate(params);
    Render(f, 0, f.width, 0, f.height);
    // A lone last column or row has no block; it shows the input.
    if (f.width & 1) {
        for (LONG y = 0; y < f.height; ++y) CopyPixel(f.DstRow(y) + 3 * (f.width - 1), f.SrcRow(y) + 3 * (f.width - 1));
    }
    if (f.height & 1) std::memcpy(f.DstRow(f.height - 1), f.SrcRow(f.height - 1), static_cast<size_t>(f.width) * 3);
}

void CQRainFilter::ProcessArea(const FrameBuffers& f, const EffectArea& area)
{
    const Params params = Snapshot();
    CopyFrame(f);
    if (!StateFits(f)) return;
    // Too small an area freezes the water for this frame.
    if (area.Height() < 4 || area.Width() < 4) return;
    Simulate(params);
    // Inclusive at both ends, tested on the block's top-left pixel.
    Render(f, area.left, area.right, area.originRow, area.originRow + area.Height());
}
