#include "effects/Aging.h"
#include "effects/EffectSupport.h"

#include <algorithm>
#include <new>

namespace {
// Pixels of the processed region per density unit.
constexpr int64_t kPixelsPerDensityUnit = 30720;
constexpr uint32_t kPitGray = 0xC0C0C0;
constexpr uint32_t kDustGray = 0x101010;

LONG LoadField(const std::atomic<LONG>& field) { return field.load(std::memory_order_relaxed); }
void Store(std::atomic<LONG>& field, LONG value) { field.store(value, std::memory_order_relaxed); }

bool IsMovieColorMode(LONG value)
{
    return kaleidos_desc::IsValueOf(kaleidos_desc::aging::kParams[kaleidos_desc::aging::MovieColors], value);
}

// A colour as stored (red in the low byte) onto a pixel (blue first).
void Paint(BYTE* px, uint32_t color)
{
    px[0] = static_cast<BYTE>(color >> 16);
    px[1] = static_cast<BYTE>(color >> 8);
    px[2] = static_cast<BYTE>(color);
}
}  // namespace

// One frame's view of the parameters.
struct CQAgingFilter::Params {
    LONG enableMovieColors, enableScratches, enablePits, enableDust;
    LONG randomDust, randomDustDensity, alwaysAddDust;
    LONG randomPits, randomPitsDensity, alwaysAddPits;
    LONG movieColors, maximumScratches, scratchHeight;
    LONG dustDensity, dustColorType, pitsDensity, pitsColorType;
    LONG dustColor, pitsColor;
};

// The pixels the passes work on: w x h pixels from the origin, rows `stride`
// bytes apart in both buffers.
struct CQAgingFilter::Region {
    const BYTE* src;
    BYTE* dst;
    ptrdiff_t stride;
    LONG w, h;
    LONG scratchHeight;  // scaled to the region's height in area mode

    BYTE* Pixel(int64_t x, int64_t y) const { return dst + y * stride + x * 3; }
    bool Contains(int64_t x, int64_t y) const { return x >= 0 && x < w && y >= 0 && y < h; }
};

// ---- Properties -------------------------------------------------------------

HRESULT CQAgingFilter::get_MovieColors(MOVIE_COLORS* value)
{
    if (!value) return E_POINTER;
    *value = static_cast<MOVIE_COLORS>(LoadField(m_movieColors));
    return S_OK;
}

HRESULT CQAgingFilter::put_MovieColors(MOVIE_COLORS value)
{
    // Anything but a known mode is ignored.
    if (IsMovieColorMode(value)) Store(m_movieColors, value);
    return S_OK;
}

HRESULT CQAgingFilter::put_ScratchHeight(LONG value)
{
    // The lower bound wins over a frame height of 0 (no input connected).
    const kaleidos_desc::Range r = kaleidos_desc::RangeAt(kDesc.params[Row::ScratchHeight], FrameWidth(), FrameHeight());
    Store(m_scratchHeight, std::max(r.minimum, std::min(value, r.maximum)));
    return S_OK;
}

HRESULT CQAgingFilter::put_DustColor(LONG value)
{
    Store(m_dustColor, value);
    return S_OK;
}

HRESULT CQAgingFilter::put_PitsColor(LONG value)
{
    Store(m_pitsColor, value);
    return S_OK;
}

HRESULT CQAgingFilter::get_DustColorType(NOISE_COLORS* value)
{
    if (!value) return E_POINTER;
    *value = static_cast<NOISE_COLORS>(LoadField(m_dustColorType));
    return S_OK;
}

HRESULT CQAgingFilter::get_PitsColorType(NOISE_COLORS* value)
{
    if (!value) return E_POINTER;
    *value = static_cast<NOISE_COLORS>(LoadField(m_pitsColorType));
    return S_OK;
}

namespace {
// Random and custom are kept; anything else means the original colour, which
// also restores the default colour value.
void PutNoiseColorType(std::atomic<LONG>& type, std::atomic<LONG>& color, LONG value, LONG originalColor)
{
    if (value == NOISE_RANDOM || value == NOISE_CUSTOM) {
        Store(type, value);
    } else {
        Store(type, NOISE_ORIGINAL);
        Store(color, originalColor);
    }
}
}  // namespace

HRESULT CQAgingFilter::put_DustColorType(NOISE_COLORS value)
{
    PutNoiseColorType(m_dustColorType, m_dustColor, value, kDefaultDustColor);
    return S_OK;
}

HRESULT CQAgingFilter::put_PitsColorType(NOISE_COLORS value)
{
    PutNoiseColorType(m_pitsColorType, m_pitsColor, value, kDefaultPitsColor);
    return S_OK;
}

// ---- Settings ---------------------------------------------------------------

void CQAgingFilter::AfterLoad(bool complete)
{
    // A stored colour mode the put would not take reads as the default.
    if (complete && !IsMovieColorMode(LoadField(m_movieColors))) Store(m_movieColors, Default(Row::MovieColors));
}

// ---- Connection and streaming -------------------------------------------------

void CQAgingFilter::ClampToFrame(LONG, LONG height)
{
    if (LoadField(m_scratchHeight) > height) Store(m_scratchHeight, height);
}

HRESULT CQAgingFilter::StartStreaming()
{
    const LONG width = FrameWidth();
    const LONG height = FrameHeight();
    const LONG rows = height < 0 ? (height == INT32_MIN ? INT32_MAX : -height) : height;
    int64_t w = width;
    int64_t h = rows;
    if (LoadField(Common().effectAreaEnabled)) {
        // The area as a frame will see it: its intersection with the frame.
        const CommonParams& c = Common();
        const LONG left = std::clamp(LoadField(c.left), 0, std::max<LONG>(width, 0));
        const LONG top = std::clamp(LoadField(c.top), 0, rows);
        w = std::clamp(LoadField(c.right), left, std::max<LONG>(width, left)) - left;
        h = std::clamp(LoadField(c.bottom), top, rows) - top;
    }
    m_densityUnit = static_cast<LONG>(std::max<int64_t>(1, std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0) /
                                                              kPixelsPerDensityUnit));
    m_dustBurst = 0;
    m_pitBurst = 0;
    std::fill(std::begin(m_columnSteps), std::end(m_columnSteps), 0);
    std::fill(std::begin(m_rowSteps), std::end(m_rowSteps), 0);
    m_streaming = true;
    return CQEFXCommon::StartStreaming();
}

HRESULT CQAgingFilter::StopStreaming()
{
    // Scratches stay alive for the next stream; the rest is prepared anew.
    m_streaming = false;
    return CQEFXCommon::StopStreaming();
}

// ---- Frames -----------------------------------------------------------------

CQAgingFilter::Params CQAgingFilter::Snapshot() const
{
    return Params{LoadField(m_enableMovieColors), LoadField(m_enableScratches), LoadField(m_enablePits),   LoadField(m_enableDust),
                  LoadField(m_randomDust),        LoadField(m_randomDustDensity), LoadField(m_alwaysAddDust), LoadField(m_randomPits),
                  LoadField(m_randomPitsDensity), LoadField(m_alwaysAddPits),   LoadField(m_movieColors),  LoadField(m_maximumScratches),
                  LoadField(m_scratchHeight),     LoadField(m_dustDensity),     LoadField(m_dustColorType), LoadField(m_pitsDensity),
                  LoadField(m_pitsColorType),     LoadField(m_dustColor),       LoadField(m_pitsColor)};
}

void CQAgingFilter::ProcessFrame(const FrameBuffers& f)
{
    CopyFrame(f);
    if (!m_streaming) return;  // no per-stream state: pass the frame through
    const Params p = Snapshot();
    RunPasses(Region{f.src, f.dst, f.stride, f.width, f.height, p.scratchHeight}, p);
}

void CQAgingFilter::ProcessArea(const FrameBuffers& f, const EffectArea& a)
{
    CopyFrame(f);
    if (!m_streaming) return;
    const Params p = Snapshot();
    const LONG h = a.Height();
    // Scratches keep their share of the frame height.
    const LONG scratchHeight =
        f.height > 0 ? static_cast<LONG>(int64_t{p.scratchHeight} * h / f.height) : p.scratchHeight;
    RunPasses(Region{f.SrcRow(a.originRow) + a.left * 3, f.DstRow(a.originRow) + a.left * 3, f.stride, a.Width(), h,
                     scratchHeight},
              p);
}

void CQAgingFilter::RunPasses(const Region& region, const Params& p)
{
    if (p.enableMovieColors) MovieColors(region, p);
    // The other passes take remainders by the region's width and height.
    if (region.w <= 0 || region.h <= 0) return;
    if (p.enableScratches) Scratches(region, p);
    if (p.enablePits && region.w > 1 && region.h > 1) Pits(region, p);
    if (p.enableDust) Dust(region, p);
}

void CQAgingFilter::MovieColors(const Region& region, const Params& p)
{
    for (LONG y = 0; y < region.h; ++y) {
        const BYTE* s = region.src + y * region.stride;
        BYTE* d = region.dst + y * region.stride;
        for (LONG x = 0; x < region.w; ++x, s += 3, d += 3) {
            uint32_t t;
            switch (p.movieColors) {
            case COLOR_CH1: t = s[0] * 0x010101u; break;
            case COLOR_CH2: t = s[1] * 0x010101u; break;
            case COLOR_CH3: t = s[2] * 0x010101u; break;
            case COLOR_LUMINANCE: t = ((s[2] * 28u + s[1] * 61u + s[0] * 11u) / 100u) * 0x010101u; break;
            default: t = s[0] | (s[1] << 8) | (uint32_t{s[2]} << 16); break;
            }
            const uint32_t r = m_random.Draw();
            // Each byte: t - t / 4 + 24, plus 16 when its flicker bit is set.
            const uint32_t out = t + 0x181818u + ((r >> 8) & 0x101010u) - ((t >> 2) & 0x3F3F3Fu);
            d[0] = static_cast<BYTE>(out);
            d[1] = static_cast<BYTE>(out >> 8);
            d[2] = static_cast<BYTE>(out >> 16);
        }
    }
}

void CQAgingFilter::Scratches(const Region& region, const Params& p)
{
    const LONG slots = std::clamp<LONG>(p.maximumScratches, 0, kScratchSlots);
    const int64_t span = int64_t{region.w} * 256;
    const uint32_t h = static_cast<uint32_t>(region.h);
    uint32_t level = 0;  // carries from pixel to pixel and scratch to scratch
    for (LONG i = 0; i < slots; ++i) {
        Scratch& s = m_scratches[i];
        if (s.life == 0) {
            if (m_random.Draw() & 0xF0000000u) continue;
            s.life = static_cast<LONG>(m_random.Draw() >> 27) + 2;
            s.position = static_cast<int64_t>(m_random.Draw() % static_cast<uint64_t>(span));
            s.drift = static_cast<int32_t>(m_random.Draw()) >> 23;
            s.startOffset = h > 1 ? static_cast<LONG>(m_random.Draw() % (h - 1) + 1) : 1;
            continue;  // a new scratch shows from the next frame on
        }
        s.position += s.drift;
        if (s.position < 0 || s.position >= span) {
            s.life = 0;
            break;  // the pass ends with the first scratch to leave the picture
        }
        const int64_t offset = s.startOffset;
        s.startOffset = 0;
        --s.life;
        const int64_t length = s.life > 0 ? int64_t{region.scratchHeight} : int64_t{m_random.Draw() % h};
        const int64_t y = m_random.Draw() % h;
        const int64_t count = y - offset + length <= region.h ? length - offset : region.h - y;
        const int64_t column = s.position >> 8;
        for (int64_t k = 0; k < count; ++k) {
            BYTE* px = region.Pixel(column, y + k);
            level = (level & 0xFFFFFF00u) | px[2];
            const uint32_t c = (level & 0xFEFEFFu) + 0x202020u;
            const uint32_t e = c & 0x1010100u;
            level = (e - (e >> 8)) | c;
            px[0] = static_cast<BYTE>(level);
            px[1] = static_cast<BYTE>(level >> 8);
            px[2] = static_cast<BYTE>(level >> 16);
        }
    }
}

void CQAgingFilter::Pits(const Region& region, const Params& p)
{
    uint32_t color;
    switch (p.pitsColorType) {
    case NOISE_RANDOM: color = m_random.Draw() % 0xFFFFFFFFu; break;
    case NOISE_CUSTOM: color = static_cast<uint32_t>(p.pitsColor); break;
    default: color = static_cast<uint32_t>(kDefaultPitsColor); break;
    }
    const uint32_t u2 = 2 * static_cast<uint32_t>(m_densityUnit);
    const int64_t fixedCount = int64_t{std::clamp<LONG>(p.pitsDensity, 0, kMaxDensity)} * 10;
    auto burstTest = [this] {
        if ((m_random.Draw() & 0xF8000000u) == 0) m_pitBurst = static_cast<LONG>(m_random.Draw() >> 28) + 20;
    };
    int64_t n;
    if (p.randomPits) {
        n = m_random.Draw() % u2;
        if (m_pitBurst != 0) {
            n += u2;
            --m_pitBurst;
        } else {
            burstTest();
        }
        color = kPitGray;
    } else if (!p.alwaysAddPits) {
        if (m_pitBurst != 0) {
            n = u2 + m_random.Draw() % u2;
            --m_pitBurst;
        } else {
            n = p.randomPitsDensity ? int64_t{m_random.Draw() % u2} : fixedCount;
            burstTest();
        }
    } else {
        n = p.randomPitsDensity ? int64_t{u2 + m_random.Draw() % u2} : fixedCount;
    }
    const uint32_t w1 = static_cast<uint32_t>(region.w - 1);
    const uint32_t h1 = static_cast<uint32_t>(region.h - 1);
    for (int64_t i = 0; i < n; ++i) {
        int64_t x = m_random.Draw() % w1;
        int64_t y = m_random.Draw() % h1;
        const uint32_t length = m_random.Draw() >> 28;
        // Each step moves first, so a pit never paints where it starts.
        for (uint32_t j = 0; j < length; ++j) {
            x += int64_t{m_random.Draw() % 3} - 1;
            y += int64_t{m_random.Draw() % 3} - 1;
            if (!region.Contains(x, y)) break;
            Paint(region.Pixel(x, y), color);
        }
    }
}

void CQAgingFilter::Dust(const Region& region, const Params& p)
{
    uint32_t color;
    switch (p.dustColorType) {
    case NOISE_RANDOM: color = m_random.Draw() % 0xFFFFFFFFu; break;
    case NOISE_CUSTOM: color = static_cast<uint32_t>(p.dustColor); break;
    default: color = static_cast<uint32_t>(kDefaultDustColor); break;
    }
    const uint32_t unit = static_cast<uint32_t>(m_densityUnit);
    // A quiet frame may start a burst of up to 7 dusty frames.
    auto burstTest = [this](uint32_t r) {
        if ((r & 0xF0000000u) == 0) m_dustBurst = static_cast<LONG>(m_random.Draw() >> 29);
    };
    int64_t n;
    if (p.randomDust) {
        const uint32_t r = m_random.Draw();
        if (m_dustBurst == 0) {
            burstTest(r);
            return;
        }
        n = int64_t{r >> 27} + 4 * int64_t{unit};
        color = kDustGray;
        --m_dustBurst;
    } else {
        if (!p.alwaysAddDust && m_dustBurst == 0) {
            burstTest(m_random.Draw());
            return;
        }
        n = p.randomDustDensity ? int64_t{m_random.Draw() >> 27} + 4 * int64_t{unit}
                                : int64_t{std::clamp<LONG>(p.dustDensity, 0, kMaxDensity)} * 10;
        if (!p.alwaysAddDust) --m_dustBurst;
    }
    const uint32_t w = static_cast<uint32_t>(region.w);
    const uint32_t h = static_cast<uint32_t>(region.h);
    for (int64_t i = 0; i < n; ++i) {
        int64_t x = m_random.Draw() % w;
        int64_t y = m_random.Draw() % h;
        uint32_t d = m_random.Draw() >> 29;
        const uint32_t length = m_random.Draw() % unit + 5;
        for (uint32_t j = 0; j < length; ++j) {
            Paint(region.Pixel(x, y), color);
            y += m_rowSteps[d];
            x += m_columnSteps[d];
            if (!region.Contains(x, y)) break;
            d = (d - 1 + m_random.Draw() % 3) & 7;
        }
    }
}
