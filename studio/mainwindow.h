// Kaleidos Studio's window: the picture, the effect chooser, playback and
// the effect's own property frame, settings files and export.
#pragma once
#include <QIcon>
#include <QMainWindow>
#include <functional>
#include <QPointer>
#include <QProgressDialog>
#include <memory>
#include <string>

#include "studio/player.h"
#include "studio/preview.h"

class QComboBox;
class QLabel;
class QSlider;
class QAction;
class CPropertyFrame;

namespace studio {

class QtWindows;
class Exporter;

// Six coloured wedges around a centre: the studio's icon, which the About
// page shows too.
QIcon StudioIcon();

class StudioWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit StudioWindow(QtWindows& windows, QWidget* parent = nullptr);
    ~StudioWindow() override;

    Player& player() { return m_player; }
    Preview& preview() { return *m_preview; }
    // The property frame while it is open, else null.
    CPropertyFrame* propertyFrame() const { return m_frame; }

    // What the menus do, each reporting a failure in a message box.
    bool openVideo(const QString& path);
    void openClip();
    // A live input through FFmpeg's devices: a camera is ("v4l2", "/dev/video0").
    bool openDevice(const QString& format, const QString& name);
    bool chooseEffect(const QString& name);
    // Shows the effect's property frame and returns when it is closed;
    // `whileOpen`, when given, runs once the frame is up (for screenshots).
    void showProperties(const std::function<void(CPropertyFrame&)>& whileOpen = {});
    bool importSettings(const QString& path);
    bool exportSettings(const QString& path);
    // Starts the export with a progress dialog; the exporter while it runs.
    Exporter* exportVideo(const QString& path);
    QProgressDialog* exportProgress() const { return m_progress; }

signals:
    void exportFinished(bool ok, const QString& message);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void updateTitle();
    void showFrame(qint64 index);
    void report(const QString& what, const std::exception& e);
    bool settingsFile(const QString& path, bool import);

    QtWindows& m_windows;
    Player m_player;
    Preview* m_preview = nullptr;
    QComboBox* m_effects = nullptr;
    QSlider* m_seek = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_play = nullptr;
    CPropertyFrame* m_frame = nullptr;
    std::unique_ptr<Exporter> m_export;
    QPointer<QProgressDialog> m_progress;
};

}  // namespace studio
