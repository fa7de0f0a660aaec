// Playback: a source read at its frame rate, looped, through the chosen
// effect. The effect runs on the user-interface thread, so the property
// pages' puts and the frames never meet; an edit shows in the next frame,
// and while paused the shown frame is made again when a setting changes.
#pragma once
#include <QImage>
#include <QObject>
#include <QTimer>
#include <kaleidos/host.h>
#include <memory>
#include <vector>

#include "studio/sources.h"

namespace studio {

class Player final : public QObject {
    Q_OBJECT
public:
    explicit Player(QObject* parent = nullptr);
    ~Player() override;

    // Shows the new source's first frame; playing goes on if it was on.
    // Throws kaleidos_host::HostError when the first frame cannot be read,
    // and then keeps the source it had.
    void setSource(std::unique_ptr<FrameSource> source);
    FrameSource& source() const { return *m_source; }
    bool hasSource() const { return m_source != nullptr; }
    // Opens the effect with the user's stored settings, which it writes back
    // when it goes. Throws kaleidos::Error, and then has no effect.
    void setEffect(const std::string& name);
    kaleidos::Effect& effect() const { return *m_effect; }
    bool hasEffect() const { return m_effect != nullptr; }

    bool playing() const { return m_timer.isActive(); }
    int64_t position() const { return m_index; }  // the frame shown
    const QImage& original() const { return m_original; }
    const QImage& processed() const { return m_processed; }
    // Why the effect refused the last frame, or empty.
    const QString& problem() const { return m_problem; }

public slots:
    void play();
    void pause();
    // The next frame, paused.
    void step();
    // Frame `index` (clamped to the source), paused; the effect's history
    // restarts there.
    void seek(int64_t index);
    // Makes the shown frame again with the current settings.
    void refresh();

signals:
    void frameShown(qint64 index);
    void playingChanged(bool playing);
    void failed(const QString& message);

private:
    void advance();
    bool readNext();
    void render();
    std::vector<int32_t> settings() const;

    std::unique_ptr<FrameSource> m_source;
    std::unique_ptr<kaleidos::Effect> m_effect;
    std::vector<uint8_t> m_in, m_out;
    QImage m_original, m_processed;
    QString m_problem;
    QTimer m_timer, m_watch;
    int64_t m_index = -1;
    std::vector<int32_t> m_shownWith;
};

// A bottom-up BGR24 frame of the command's layout as a top-down image.
QImage ToImage(const uint8_t* frame, int width, int height);

}  // namespace studio
