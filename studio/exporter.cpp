/*
 * Runs a frame source through a private copy of an effect into a video writer, on a worker thread.
 * The constructor opens everything on the caller's thread, so its errors arrive as exceptions;
 * later ones arrive through finished. The two threads share only the atomic cancel flag and frame
 * count while frames run.
 */
#include "studio/exporter.h"

#include <QMetaObject>
#include <vector>

namespace studio {

Exporter::Exporter(std::unique_ptr<FrameSource> source, const kaleidos::Effect& effect, const std::string& output,
                   QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_effect(effect.info().name)
{
    const std::vector<uint8_t> settings = effect.saveToMemory();
    m_effect.loadFromMemory(settings.data(), settings.size());
    m_writer = kaleidos_host::OpenWriter(output, m_source->format());
    // Started last, since run() uses the source, the effect and the writer at once.
    m_thread = std::thread([this] { run(); });
}

Exporter::~Exporter()
{
    m_cancel = true;
    // The thread works on this object's members, and destroying a joinable std::thread would end
    // the program.
    if (m_thread.joinable()) m_thread.join();
}

void Exporter::run()
{
    bool ok = false;
    QString message;
    try {
        const auto& f = m_source->format();
        std::vector<uint8_t> in(kaleidos_host::FrameBytes(f.width, f.height)), out(in.size());
        const ptrdiff_t stride = kaleidos_host::FrameStride(f.width);
        const kaleidos::FrameView from{in.data(), f.width, f.height, stride, kaleidos::PixelFormat::BGR24, true};
        const kaleidos::MutableFrameView to{out.data(), f.width, f.height, stride, kaleidos::PixelFormat::BGR24, true};
        int64_t pts = 0;
        while (!m_cancel && m_source->read(in.data(), &pts)) {
            m_effect.process(from, to, -1);
            m_writer->Write(out.data(), pts);
            ++m_done;
        }
        if (m_cancel) {
            message = "cancelled";
        } else {
            m_writer->Finish();
            m_writer->Commit();
            ok = true;
        }
    } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
    }
    // Without Commit the writer removes what it wrote.
    m_writer.reset();
    // Queued, so the signal is emitted by the event loop of the exporter's own thread and not from
    // the worker.
    QMetaObject::invokeMethod(this, [this, ok, message] { emit finished(ok, message); }, Qt::QueuedConnection);
}

}  // namespace studio
