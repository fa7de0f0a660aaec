/*
 * Pulls pictures from a source on a timer, runs them through the effect if there is one, and
 * announces each result with a signal. A tick passes through advance, readNext and render:
 * readNext fills m_in and moves m_index, render makes the two images from them. Changing the
 * source, seeking and looping also reset the effect, so that its history does not span a jump. A
 * second timer compares the effect's settings with m_shownWith and renders again while paused.
 */
#include "studio/player.h"

#include <algorithm>

#include "host/errors.h"

namespace studio {

// The first image borrows the caller's buffer; the mirrored one has pixels of its own, so the
// result stays valid when the buffer is refilled.
QImage ToImage(const uint8_t* frame, int width, int height)
{
    const QImage rows(frame, width, height, kaleidos_host::FrameStride(width), QImage::Format_BGR888);
    return rows.mirrored(false, true);
}

Player::Player(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &Player::advance);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The pages put straight into the filter: a paused picture follows them.
    connect(&m_watch, &QTimer::timeout, this, [this] {
        // While playing, the next tick picks up an edit anyway.
        if (!playing() && m_effect && settings() != m_shownWith) render();
    });
    m_watch.start(100);
}

Player::~Player() = default;

void Player::setSource(std::unique_ptr<FrameSource> source)
{
    // The first picture is read before anything changes, so a source that
    // has none leaves the one playing as it was.
    const auto& f = source->format();
    std::vector<uint8_t> first(kaleidos_host::FrameBytes(f.width, f.height));
    int64_t pts = 0;
    if (!source->read(first.data(), &pts))
        throw kaleidos_host::HostError(kaleidos_host::kExitInput, source->name() + " has no pictures");
    // Playing is the timer's own state, so it is read before the stop.
    const bool wasPlaying = playing();
    m_timer.stop();
    m_source = std::move(source);
    m_in = std::move(first);
    m_out.assign(m_in.size(), 0);
    // Frame 0 is already in m_in, so the next advance reads frame 1.
    m_index = 0;
    if (m_effect) m_effect->reset();
    render();
    const double fps = f.rate.num > 0 && f.rate.den > 0 ? double(f.rate.num) / f.rate.den : 30.0;
    // Whole milliseconds, rounded down: 30000/1001 frames a second gives 33. Rates above 1000
    // would give 0, hence the floor of 1.
    m_timer.setInterval(std::max(1, static_cast<int>(1000.0 / fps)));
    if (wasPlaying) m_timer.start();
}

void Player::setEffect(const std::string& name)
{
    kaleidos::OpenOptions options;
    options.mode = kaleidos::SettingsMode::UserStored;
    // The old effect writes its settings back first, so the same effect
    // opened again starts from them.
    m_effect.reset();
    m_effect = std::make_unique<kaleidos::Effect>(name, options);
    if (m_source) render();
}

void Player::play()
{
    if (!m_source || playing()) return;
    m_timer.start();
    emit playingChanged(true);
}

void Player::pause()
{
    if (!playing()) return;
    m_timer.stop();
    emit playingChanged(false);
}

void Player::step()
{
    pause();
    advance();
}

void Player::seek(int64_t index)
{
    if (!m_source || m_source->live()) return;
    pause();
    const int64_t count = m_source->format().frameCount;
    // With 100 frames, 250 becomes 99 and -5 becomes 0. A count of 0 or less sets no upper limit.
    index = std::max<int64_t>(0, count > 0 ? std::min(index, count - 1) : index);
    try {
        m_source->seek(index);
        // One short of the target, because readNext adds one.
        m_index = index - 1;
        if (m_effect) m_effect->reset();
        if (readNext()) render();
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(e.what()));
    }
}

void Player::refresh() { render(); }

void Player::advance()
{
    try {
        if (!readNext()) {
            // The end: round again from the start, with a fresh history.
            if (m_source->live()) return pause();
            m_source->seek(0);
            m_index = -1;
            if (m_effect) m_effect->reset();
            // No picture even after rewinding: pausing here avoids trying again at each tick.
            if (!readNext()) return pause();
        }
        render();
    } catch (const std::exception& e) {
        pause();
        emit failed(QString::fromStdString(e.what()));
    }
}

bool Player::readNext()
{
    int64_t pts = 0;
    if (!m_source->read(m_in.data(), &pts)) return false;
    ++m_index;
    return true;
}

void Player::render()
{
    if (!m_source || m_index < 0) return;
    const auto& f = m_source->format();
    m_original = ToImage(m_in.data(), f.width, f.height);
    m_problem.clear();
    if (m_effect) {
        const ptrdiff_t stride = kaleidos_host::FrameStride(f.width);
        const kaleidos::FrameView in{m_in.data(), f.width, f.height, stride, kaleidos::PixelFormat::BGR24, true};
        const kaleidos::MutableFrameView out{m_out.data(), f.width, f.height, stride, kaleidos::PixelFormat::BGR24, true};
        // Ten million units to the second, multiplied before dividing to keep precision: frame 30
        // at 30000/1001 is 10,010,000. Without a rate the time is -1.
        const int64_t time = f.rate.num > 0 ? m_index * 10'000'000 * f.rate.den / f.rate.num : -1;
        try {
            m_effect->process(in, out, time);
            m_processed = ToImage(m_out.data(), f.width, f.height);
        } catch (const kaleidos::Error& e) {
            // The picture goes on untreated; the reason is shown beside it.
            m_problem = QString::fromStdString(e.what());
            m_processed = m_original;
        }
        // Recorded after a refusal too, so the watch timer does not retry the same settings every
        // 100 ms.
        m_shownWith = settings();
    } else {
        m_processed = m_original;
    }
    emit frameShown(m_index);
}

// Needs an effect; both callers check for one first.
std::vector<int32_t> Player::settings() const
{
    std::vector<int32_t> values;
    for (const kaleidos::ParamInfo& p : m_effect->info().params) values.push_back(m_effect->get(p.dispid));
    return values;
}

}  // namespace studio
