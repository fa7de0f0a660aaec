// Export of the treated video through the command's video code: the
// source read again from its start, a copy of the effect with the settings
// of the moment, the encoder the output's name picks. The frames run on a
// thread of their own; the output appears under its name only when every
// frame is written, so a cancelled or failed export leaves nothing behind.
#pragma once
#include <QObject>
#include <atomic>
#include <kaleidos/host.h>
#include <memory>
#include <string>
#include <thread>

#include "host/video.h"
#include "studio/sources.h"

namespace studio {

class Exporter final : public QObject {
    Q_OBJECT
public:
    // Opens everything and starts; throws kaleidos::Error or
    // kaleidos_host::HostError when the effect or the output cannot be opened.
    Exporter(std::unique_ptr<FrameSource> source, const kaleidos::Effect& effect, const std::string& output,
             QObject* parent = nullptr);
    // Cancels what still runs and waits for it.
    ~Exporter() override;

    void cancel() { m_cancel = true; }
    int64_t done() const { return m_done; }
    int64_t total() const { return m_source->format().frameCount; }

signals:
    // Once, on the thread the exporter lives on: ok, or the failure
    // ("cancelled" when cancelled).
    void finished(bool ok, const QString& message);

private:
    void run();
    std::unique_ptr<FrameSource> m_source;
    kaleidos::Effect m_effect;
    std::unique_ptr<kaleidos_host::VideoWriter> m_writer;
    std::atomic<bool> m_cancel{false};
    std::atomic<int64_t> m_done{0};
    std::thread m_thread;
};

}  // namespace studio
