/*
 * Joins a Player to the preview, the toolbar and the menus of the main window. Actions go to the
 * player through methods such as openVideo and chooseEffect, and the player's signals come back to
 * showFrame, which updates the picture and the seek bar. Failures to open, import or export are
 * caught and end in a message box. Property pages run in a nested event loop and exports on an
 * Exporter; m_frame and m_export are set meanwhile and keep a second one from starting.
 */
#include "studio/mainwindow.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/com/proppages.h"
#include "platform/com/taskmem.h"
#include "platform/media/propframe.h"
#include "studio/exporter.h"
#include "studio/qtwindows.h"

namespace studio {
namespace {

constexpr char kAppName[] = "Kaleidos Studio";

}  // namespace

QIcon StudioIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colours[] = {QColor(230, 60, 60), QColor(240, 180, 40), QColor(80, 190, 80),
                              QColor(40, 170, 220), QColor(90, 80, 220), QColor(200, 70, 200)};
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(colours[i]);
        // Qt counts angles in sixteenths of a degree: slice 1 starts at 960 and spans 960, and six
        // slices make 5760, the full circle.
        painter.drawPie(QRect(2, 2, 60, 60), i * 60 * 16, 60 * 16);
    }
    painter.setBrush(Qt::white);
    // Drawn last to cover the slices' tips; 24 + 16 / 2 = 32 puts it at the middle of the 64-pixel
    // icon.
    painter.drawEllipse(QRect(24, 24, 16, 16));
    return QIcon(pixmap);
}

StudioWindow::StudioWindow(QtWindows& windows, QWidget* parent) : QMainWindow(parent), m_windows(windows)
{
    m_windows.setOwner(this);
    m_preview = new Preview(this);
    setCentralWidget(m_preview);
    setAcceptDrops(true);
    // The toolbar comes before the menus because buildMenus copies its effect entries from
    // m_effects.
    buildControls();
    buildMenus();
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    // Connected before the first source and effect are set, so whatever those calls signal already
    // reaches the window, whose widgets all exist by now.
    connect(&m_player, &Player::frameShown, this, &StudioWindow::showFrame);
    connect(&m_player, &Player::playingChanged, this, [this](bool on) {
        m_play->setText(on ? tr("Pause") : tr("Play"));
        m_play->setChecked(on);
    });
    connect(&m_player, &Player::failed, this, [this](const QString& message) { m_status->setText(message); });
    openClip();
    chooseEffect(QString::fromStdString(kaleidos::effects().front().name));
}

// The QtWindows object outlives this window, so it must not keep a pointer to it.
StudioWindow::~StudioWindow() { m_windows.setOwner(nullptr); }

void StudioWindow::buildControls()
{
    auto* bar = addToolBar(tr("Playback"));
    bar->setObjectName("playback");
    bar->setMovable(false);
    m_effects = new QComboBox(bar);
    m_effects->setObjectName("effects");
    // Each entry shows the title but carries the effect's name as its data; the name is what
    // chooseEffect takes and searches for.
    for (const kaleidos::EffectInfo& e : kaleidos::effects())
        m_effects->addItem(QString::fromStdString(e.title), QString::fromStdString(e.name));
    // activated fires only on a user's choice, so the setCurrentIndex call in chooseEffect does
    // not lead back here.
    connect(m_effects, &QComboBox::activated, this, [this](int index) { chooseEffect(m_effects->itemData(index).toString()); });
    bar->addWidget(m_effects);
    bar->addAction(tr("Properties..."), this, [this] { showProperties(); })->setObjectName("properties");
    bar->addSeparator();
    m_play = bar->addAction(tr("Play"), this, [this] { m_player.playing() ? m_player.pause() : m_player.play(); });
    m_play->setCheckable(true);
    m_play->setShortcut(Qt::Key_Space);
    bar->addAction(tr("Step"), this, [this] { m_player.step(); })->setShortcut(Qt::Key_Period);
    m_seek = new QSlider(Qt::Horizontal, bar);
    m_seek->setObjectName("seek");
    m_seek->setMinimumWidth(200);
    connect(m_seek, &QSlider::valueChanged, this, [this](int v) {
        // A value equal to the player's position needs no seek, so the same frame is not fetched
        // again.
        if (v != m_player.position()) m_player.seek(v);
    });
    bar->addWidget(m_seek);
    m_time = new QLabel(bar);
    m_time->setMinimumWidth(110);
    bar->addWidget(m_time);
    auto* mode = new QComboBox(bar);
    mode->setObjectName("mode");
    mode->addItems({tr("Side by side"), tr("Split line")});
    connect(mode, &QComboBox::activated, this, [this](int i) {
        // The index follows the order of addItems above: 0 is side by side, 1 the split line.
        m_preview->setMode(i == 0 ? Preview::Mode::SideBySide : Preview::Mode::Split);
    });
    bar->addWidget(mode);
}

void StudioWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open Video..."), QKeySequence::Open, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open Video"));
        if (!path.isEmpty()) openVideo(path);
    });
    QMenu* cameras = file->addMenu(tr("Open &Camera"));
    // The cameras are listed once, when the menu is built. Each action holds its own copy of the
    // name, because the loop's variable is gone by the time it is triggered.
    for (const std::string& device : Cameras()) {
        const QString name = QString::fromStdString(device);
        cameras->addAction(name, this, [this, name] { openDevice("v4l2", name); });
    }
    cameras->setEnabled(!cameras->isEmpty());
    file->addAction(tr("&Demo Clip"), this, [this] { openClip(); });
    file->addSeparator();
    file->addAction(tr("&Import Settings..."), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Import Settings"), {}, tr("Settings (*.xml *.ini);;All files (*)"));
        if (!path.isEmpty()) importSettings(path);
    });
    file->addAction(tr("E&xport Settings..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Export Settings"), {}, tr("Settings (*.xml)"));
        if (!path.isEmpty()) exportSettings(path);
    });
    file->addSeparator();
    file->addAction(tr("Export &Video..."), QKeySequence(tr("Ctrl+E")), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Export Video"), {}, tr("Video (*.mp4 *.mkv *.mov *.avi)"));
        if (!path.isEmpty()) exportVideo(path);
    });
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* effect = menuBar()->addMenu(tr("&Effect"));
    effect->addAction(tr("&Properties..."), QKeySequence(tr("Ctrl+P")), this, [this] { showProperties(); });
    effect->addSeparator();
    for (int i = 0; i < m_effects->count(); ++i) {
        const QString name = m_effects->itemData(i).toString();
        effect->addAction(m_effects->itemText(i), this, [this, name] { chooseEffect(name); });
    }

    QMenu* view = menuBar()->addMenu(tr("&View"));
    // An action group is exclusive by default, so checking one mode unchecks the other.
    auto* modes = new QActionGroup(view);
    QAction* side = view->addAction(tr("&Side by Side"), this, [this] { m_preview->setMode(Preview::Mode::SideBySide); });
    QAction* split = view->addAction(tr("S&plit Line"), this, [this] { m_preview->setMode(Preview::Mode::Split); });
    for (QAction* a : {side, split}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    side->setChecked(true);
}

void StudioWindow::report(const QString& what, const std::exception& e)
{
    // Not modal to the run: the pictures go on behind it.
    auto* box = new QMessageBox(QMessageBox::Warning, kAppName, what + "\n\n" + QString::fromStdString(e.what()),
                                QMessageBox::Ok, this);
    // open() returns at once and nobody keeps the pointer, so the box has to delete itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    m_status->setText(what);
}

bool StudioWindow::openVideo(const QString& path)
{
    try {
        // OpenVideo runs before setSource is entered, so a file it rejects leaves the current
        // source in place.
        m_player.setSource(OpenVideo(path.toStdString()));
    } catch (const std::exception& e) {
        report(tr("Cannot play %1").arg(QFileInfo(path).fileName()), e);
        return false;
    }
    updateTitle();
    m_player.play();
    return true;
}

void StudioWindow::openClip()
{
    m_player.setSource(OpenClip());
    updateTitle();
}

bool StudioWindow::openDevice(const QString& format, const QString& name)
{
    try {
        m_player.setSource(OpenDevice(format.toStdString(), name.toStdString()));
    } catch (const std::exception& e) {
        report(tr("Cannot open %1").arg(name), e);
        return false;
    }
    updateTitle();
    m_player.play();
    return true;
}

bool StudioWindow::chooseEffect(const QString& name)
{
    try {
        m_player.setEffect(name.toStdString());
    } catch (const std::exception& e) {
        report(tr("Cannot open the effect %1").arg(name), e);
        return false;
    }
    // Looks up the name the effect itself reports, not the argument, so the list shows what the
    // player really holds. This also keeps the list right when the choice came from the menu or
    // the command line.
    const int index = m_effects->findData(QString::fromStdString(m_player.effect().info().name));
    m_effects->setCurrentIndex(index);
    updateTitle();
    return true;
}

// Shows the effect's property pages and returns once their frame is closed. It installs a runner
// and a page factory for the time of one OleCreatePropertyFrame call, then puts the former ones
// back. A whileOpen callback, if given, is called with the frame while it is open.
void StudioWindow::showProperties(const std::function<void(CPropertyFrame&)>& whileOpen)
{
    // The nested loop below still delivers menu and toolbar actions, so this method can be called
    // again while a frame is open.
    if (m_frame || !m_player.hasEffect()) return;
    // Borrowed from the effect: no reference is taken here, so none is released.
    auto* object = static_cast<IUnknown*>(m_player.effect().unknown());
    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages{};
    if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, specify.AsVoid())) || FAILED(specify->GetPages(&pages))) {
        m_status->setText(tr("The effect names no property pages."));
        return;
    }
    // The frame is modal: it runs here until its window is gone, while the
    // pictures go on playing.
    PropertyFrameRunner previous = SetPropertyFrameRunner([this, &whileOpen](CPropertyFrame& frame) {
        m_frame = &frame;
        QEventLoop loop;
        connect(&m_windows, &QtWindows::windowGone, &loop, [&loop, &frame](HWND gone) {
            // The signal can concern other windows too; only the frame's own window, or a frame
            // already closed, ends the loop.
            if (gone == frame.Window() || frame.Closed()) loop.quit();
        });
        if (whileOpen) {
            // A zero timer fires only when the loop runs, so the callback finds the frame open and
            // events being handled. With the loop as context, the call is dropped if the loop goes
            // first.
            QTimer::singleShot(0, &loop, [&frame, &whileOpen] {
                if (!frame.Closed()) whileOpen(frame);
            });
        }
        // A frame closed before this point would send no further signal to quit on, and the loop
        // would wait forever.
        if (!frame.Closed()) loop.exec();
        m_frame = nullptr;
    });
    // The pages come from the module the effect came from, registered or not.
    PropertyPageFactory previousFactory = SetPropertyPageFactory([](REFCLSID clsid, IPropertyPage** page) -> HRESULT {
        try {
            auto* created = static_cast<IUnknown*>(kaleidos::createModuleObject(GuidToString(clsid)));
            const HRESULT hr = created->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(page));
            // Gives up the reference from creation; on success the page pointer holds one of its
            // own.
            created->Release();
            return hr;
        } catch (const kaleidos::Error& e) {
            // The factory reports by HRESULT, so the exception is turned into one here. A code of
            // 0 would read as S_OK, hence E_FAIL in its place.
            return e.code() ? e.code() : E_FAIL;
        }
    });
    const std::u16string caption = Utf8ToUtf16(m_player.effect().info().title + " Properties");
    const HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, caption.c_str(), 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
    // Both hooks are restored before the result is looked at, so a failed call leaves no runner
    // behind that refers to this call's variables.
    SetPropertyPageFactory(std::move(previousFactory));
    SetPropertyFrameRunner(std::move(previous));
    // GetPages allocates the array of page ids and leaves it to the caller to free.
    CoTaskMemFree(pages.pElems);
    if (FAILED(hr)) m_status->setText(tr("The property frame did not open (0x%1).").arg(static_cast<uint32_t>(hr), 8, 16, QChar('0')));
    // The pages may have changed settings, and a paused player would not otherwise take up a new
    // picture.
    m_player.refresh();
}

bool StudioWindow::importSettings(const QString& path) { return settingsFile(path, true); }

bool StudioWindow::exportSettings(const QString& path) { return settingsFile(path, false); }

// Does both directions, so import and export share the same checks and error reports; the flag
// picks the call and the wording.
bool StudioWindow::settingsFile(const QString& path, bool import)
{
    if (!m_player.hasEffect()) return false;
    const QString name = QFileInfo(path).fileName();
    try {
        if (import) m_player.effect().importSettings(path.toStdString());
        else m_player.effect().exportSettings(path.toStdString());
    } catch (const std::exception& e) {
        report((import ? tr("Cannot import %1") : tr("Cannot export to %1")).arg(name), e);
        return false;
    }
    m_player.refresh();
    m_status->setText((import ? tr("Settings imported from %1") : tr("Settings exported to %1")).arg(name));
    return true;
}

// Starts an export and returns at once. Null means that one is already running, there is no
// effect, the source is live, or the output could not be opened. The window owns the returned
// exporter and deletes it after it finishes, so callers must not hold on to it.
Exporter* StudioWindow::exportVideo(const QString& path)
{
    if (m_export || !m_player.hasEffect()) return nullptr;
    // A second source lets the export read from the start without moving the player's position.
    std::unique_ptr<FrameSource> source = m_player.source().reopen();
    if (!source) {
        m_status->setText(tr("A live picture has no end to export up to."));
        return nullptr;
    }
    try {
        m_export = std::make_unique<Exporter>(std::move(source), m_player.effect(), path.toStdString());
    } catch (const std::exception& e) {
        report(tr("Cannot export to %1").arg(QFileInfo(path).fileName()), e);
        return nullptr;
    }
    const int64_t total = m_export->total();
    // A range of 0 to 0 makes the dialog show a busy bar, used when the source does not know its
    // frame count.
    m_progress = new QProgressDialog(tr("Exporting %1...").arg(QFileInfo(path).fileName()), tr("Cancel"), 0,
                                     total > 0 ? static_cast<int>(total) : 0, this);
    m_progress->setObjectName("exportProgress");
    m_progress->setAttribute(Qt::WA_DeleteOnClose);
    // The count reaches its maximum after the last frame, while the writer still has to finish and
    // commit. With the automatic close and reset on, the dialog would go away too early.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    // While it runs the effect stays: its copy puts the user's stored
    // settings back as they were when it began.
    m_progress->setWindowModality(Qt::ApplicationModal);
    Exporter* running = m_export.get();
    // This only sets a flag; the dialog's end and the status text wait for the finished signal,
    // which then carries "cancelled".
    connect(m_progress, &QProgressDialog::canceled, running, [running] { running->cancel(); });
    // Polls the atomic frame count every 100 ms, which spares the worker a signal per frame. As
    // the dialog's child, the timer ends with it.
    auto* ticker = new QTimer(m_progress);
    connect(ticker, &QTimer::timeout, m_progress, [this, running] {
        if (m_progress && running->total() > 0) m_progress->setValue(static_cast<int>(running->done()));
    });
    ticker->start(100);
    connect(running, &Exporter::finished, this, [this, path](bool ok, const QString& message) {
        // Closing a QProgressDialog emits canceled, so this comes while the exporter still exists;
        // its run is over and the flag no longer matters.
        if (m_progress) m_progress->close();
        // The exporter is inside its own signal: it goes once that is done.
        m_export.release()->deleteLater();
        m_status->setText(ok ? tr("Exported %1").arg(QFileInfo(path).fileName())
                             : tr("Export of %1: %2").arg(QFileInfo(path).fileName(), message));
        // Sent last, so a receiver finds the window ready to start another export.
        emit exportFinished(ok, message);
    });
    m_progress->show();
    return running;
}

void StudioWindow::updateTitle()
{
    QStringList parts{kAppName};
    // The constructor opens the clip before it chooses an effect, so the title is first built
    // without one.
    if (m_player.hasEffect()) parts << QString::fromStdString(m_player.effect().info().title);
    if (m_player.hasSource()) parts << QString::fromStdString(m_player.source().name());
    setWindowTitle(parts.join(QString::fromUtf8(" \u2014 ")));
}

void StudioWindow::showFrame(qint64 index)
{
    m_preview->setFrames(m_player.original(), m_player.processed());
    const int64_t count = m_player.source().format().frameCount;
    {
        // Setting the range or the value would emit valueChanged and turn the player's own
        // progress into a seek. The block ends with the braces.
        const QSignalBlocker block(m_seek);
        m_seek->setEnabled(count > 0);
        // A clip of 300 frames gives the range 0 to 299, and index 0 reads "frame 1 / 300".
        // Without a positive count the slider is disabled and the label shows only the running
        // number.
        m_seek->setRange(0, count > 0 ? static_cast<int>(count - 1) : 0);
        m_seek->setValue(static_cast<int>(index));
    }
    m_time->setText(count > 0 ? tr("frame %1 / %2").arg(index + 1).arg(count) : tr("frame %1").arg(index + 1));
    if (!m_player.problem().isEmpty()) m_status->setText(m_player.problem());
}

void StudioWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt would deliver no drop event; whether a URL is a local file is
    // checked only on the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void StudioWindow::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only the first local file is opened; other URLs before it are passed over.
        if (url.isLocalFile()) {
            openVideo(url.toLocalFile());
            return;
        }
    }
}

}  // namespace studio
