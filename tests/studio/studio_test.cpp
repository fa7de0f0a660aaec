// Kaleidos Studio driven as a person drives it: real Qt widgets on the
// offscreen platform, the module's own property pages shown through the
// Qt backend of the window layer, the module loaded at run time.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <kaleidos/host.h>
#include <memory>

#include "host/clip.h"
#include "host/video.h"
#include "platform/media/propframe.h"
#include "platform/win32/controls.h"
#include "platform/win32/window.h"
#include "studio/exporter.h"
#include "studio/mainwindow.h"
#include "studio/qtwindows.h"
#include "studio/sinks.h"

using namespace studio;

namespace {
// The effect-area group and the hint area every effect page has, and the
// About page's link.
constexpr int kAreaEnable = 111, kLeft = 112, kRight = 104, kHint = 113, kAboutLink = 5242;

// What the desktop would open in the browser.
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};
}  // namespace

class StudioTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void everyPageShowsItsTemplateAndItsMainControlChangesThePicture_data();
    void everyPageShowsItsTemplateAndItsMainControlChangesThePicture();
    void everyControlAnswersThroughItsWidget_data();
    void everyControlAnswersThroughItsWidget();
    void rainDensityWaitsForCustomRainDrops();
    void cancelRevertsOkKeepsAndTheCloseBoxCancels();
    void agingColourChoosersShareTheirCustomColours();
    void hintsHelpAndTheAboutLinkReachTheirTargets();
    void seekingRestartsTheHistory();
    void liveInputsPlayWithoutSeekOrExport();
    void settingsFilesRoundTrip();
    void exportWritesTheTreatedClipAndCancelLeavesNothing();
    void screenshotsOfEveryPage();

private:
    // Runs `body` with the effect's property frame open; whatever body
    // leaves open is cancelled.
    void withFrame(const std::function<void(CPropertyFrame&)>& body)
    {
        m_studio->showProperties([&](CPropertyFrame& frame) {
            QWidget* window = m_windows->widget(frame.Window());
            // The offscreen platform stacks no windows: the pointer reaches
            // the frame only where it covers no other window.
            window->move(m_studio->frameGeometry().right() + 8, 0);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            body(frame);
            if (!frame.Closed()) frame.Cancel();
        });
        QVERIFY(!m_studio->propertyFrame());
    }
    // A click where a person clicks a button: a check box or radio button
    // on its mark, a push button in its middle.
    static void click(QAbstractButton* button)
    {
        QVERIFY(button);
        const bool mark = qobject_cast<QCheckBox*>(button) || button->isCheckable();
        QTest::mouseClick(button, Qt::LeftButton, {},
                          mark ? QPoint(std::min(8, button->width() / 2), button->height() / 2) : button->rect().center());
    }
    template <class T>
    T* control(CPropertyFrame& frame, int id) const
    {
        return qobject_cast<T*>(m_windows->widget(GetDlgItem(frame.PageWindow(), id)));
    }
    QAbstractButton* frameButton(CPropertyFrame& frame, int id) const
    {
        return qobject_cast<QAbstractButton*>(m_windows->widget(GetDlgItem(frame.Window(), id)));
    }
    kaleidos::Effect& effect() const { return m_studio->player().effect(); }

    QTemporaryDir m_registry;
    QTemporaryDir m_files;
    std::unique_ptr<QtWindows> m_windows;
    std::unique_ptr<DesktopSinks> m_sinks;
    std::unique_ptr<StudioWindow> m_studio;
};

void StudioTest::initTestCase()
{
    // A registry of its own: the effects keep the user's settings there.
    qputenv("KALEIDOS_REGISTRY_DIR", m_registry.path().toUtf8());
    QApplication::setWindowIcon(StudioIcon());
    m_windows = std::make_unique<QtWindows>();
    m_sinks = std::make_unique<DesktopSinks>(*m_windows);
    m_studio = std::make_unique<StudioWindow>(*m_windows);
    m_studio->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_studio.get()));
}

void StudioTest::cleanupTestCase()
{
    m_studio.reset();
    m_sinks.reset();
    m_windows.reset();
}

void StudioTest::init()
{
    m_studio->openClip();
    m_studio->player().pause();
}

void StudioTest::everyPageShowsItsTemplateAndItsMainControlChangesThePicture_data()
{
    QTest::addColumn<QString>("effectName");
    QTest::addColumn<int>("controlId");
    QTest::addColumn<QString>("property");
    QTest::newRow("aging") << "aging" << 122 << "MaximumScratches";
    QTest::newRow("bumpmap") << "bumpmap" << 190 << "LightAngle";
    QTest::newRow("dizzy") << "dizzy" << 161 << "ZoomLevel";
    QTest::newRow("glasstile") << "glasstile" << 167 << "TileWidth";
    QTest::newRow("lens") << "lens" << 177 << "Enabled";
    QTest::newRow("maze") << "maze" << 183 << "Divisions";
    // Random showers may leave a stretch dry: the fixed number of drops rains at once.
    QTest::newRow("rain") << "rain" << 158 << "RandomRain";
}

void StudioTest::everyPageShowsItsTemplateAndItsMainControlChangesThePicture()
{
    QFETCH(QString, effectName);
    QFETCH(int, controlId);
    QFETCH(QString, property);
    QVERIFY(m_studio->chooseEffect(effectName));
    // A few frames into the clip, so the effects that build on earlier
    // pictures (Rain's ripples, Dizzy's trail) have something to show.
    m_studio->player().seek(30);
    for (int i = 0; i < 5; ++i) m_studio->player().step();
    const std::string prop = property.toStdString();
    const int32_t before = effect().get(prop);
    const QImage shown = m_studio->player().processed();
    bool opened = false;
    withFrame([&](CPropertyFrame& frame) {
        opened = true;
        QWidget* window = m_windows->widget(frame.Window());
        QVERIFY(window && window->isVisible());
        auto* tabs = window->findChild<QTabBar*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QString("About"));
        for (int id : {IDOK, IDCANCEL, IDC_FRAME_APPLY, IDHELP}) QVERIFY(frameButton(frame, id)->isVisible());

        // Every control of the template is on screen, inside its page, in
        // the state the model gives it.
        HWND page = frame.PageWindow();
        QWidget* pageWidget = m_windows->widget(page);
        QVERIFY(pageWidget && pageWidget->isVisible());
        int controls = 0;
        for (HWND h = GetFirstChild(page); h; h = GetNextSibling(h, true), ++controls) {
            QWidget* w = m_windows->widget(h);
            QVERIFY2(w, qPrintable(QString("control %1 has no widget").arg(GetDlgCtrlID(h))));
            QCOMPARE(w->isVisible(), IsWindowVisible(h) != FALSE);
            QCOMPARE(w->isEnabled(), IsWindowEnabled(h) != FALSE);
            QVERIFY2(pageWidget->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()),
                     qPrintable(QString("control %1 lies outside its page").arg(GetDlgCtrlID(h))));
        }
        QVERIFY(controls > 20);

        if (auto* slider = control<QSlider>(frame, controlId)) {
            QVERIFY(slider->isEnabled());
            slider->setFocus();
            QTest::keyClick(slider, slider->value() < slider->maximum() ? Qt::Key_PageUp : Qt::Key_PageDown);
            QCOMPARE(effect().get(prop), slider->value());
        } else {
            auto* box = control<QCheckBox>(frame, controlId);
            QVERIFY(box && box->isEnabled());
            const bool wasChecked = box->isChecked();
            click(box);
            QCOMPARE(box->isChecked(), !wasChecked);
        }
        QVERIFY(effect().get(prop) != before);
        QVERIFY(frameButton(frame, IDC_FRAME_APPLY)->isEnabled());
        // The paused picture is made again with the new value.
        QTRY_VERIFY(m_studio->player().processed() != shown);
        click(frameButton(frame, IDCANCEL));
    });
    QVERIFY(opened);
    QCOMPARE(effect().get(prop), before);
}

void StudioTest::everyControlAnswersThroughItsWidget_data()
{
    QTest::addColumn<QString>("effectName");
    QTest::addColumn<int>("enableBox");
    QTest::newRow("aging") << "aging" << 110;
    QTest::newRow("bumpmap") << "bumpmap" << 189;
    QTest::newRow("dizzy") << "dizzy" << 160;
    QTest::newRow("glasstile") << "glasstile" << 171;
    QTest::newRow("lens") << "lens" << 177;
    QTest::newRow("maze") << "maze" << 182;
    QTest::newRow("rain") << "rain" << 151;
}

void StudioTest::everyControlAnswersThroughItsWidget()
{
    // Each slider, box, button, edit and arrow of the page, worked through its
    // Qt widget in template order, leaves the model control as the widget
    // shows it; Cancel then puts every setting back.
    QFETCH(QString, effectName);
    QFETCH(int, enableBox);
    QVERIFY(m_studio->chooseEffect(effectName));
    const std::vector<uint8_t> before = effect().saveToMemory();
    withFrame([&](CPropertyFrame& frame) {
        HWND page = frame.PageWindow();
        click(control<QCheckBox>(frame, kAreaEnable));
        int worked = 0;
        for (HWND h = GetFirstChild(page); h; h = GetNextSibling(h, true)) {
            const int id = GetDlgCtrlID(h);
            QWidget* w = m_windows->widget(h);
            if (!w || !w->isEnabled() || !w->isVisible() || id == enableBox || id == kAreaEnable) continue;
            const QString what = QString("control %1").arg(id);
            if (auto* slider = qobject_cast<QSlider*>(w)) {
                if (slider->minimum() == slider->maximum()) continue;
                const LRESULT was = SendMessageA(h, TBM_GETPOS, 0, 0);
                slider->setFocus();
                QTest::keyClick(slider, slider->value() < slider->maximum() ? Qt::Key_PageUp : Qt::Key_PageDown);
                QVERIFY2(SendMessageA(h, TBM_GETPOS, 0, 0) != was, qPrintable(what));
                QCOMPARE(slider->value(), static_cast<int>(SendMessageA(h, TBM_GETPOS, 0, 0)));
            } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
                click(button);
                QVERIFY2(button->isChecked() == (SendMessageA(h, BM_GETCHECK, 0, 0) == LRESULT(BST_CHECKED)), qPrintable(what));
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_End);
                QTest::keyClicks(edit, "0");
                QCOMPARE(edit->text(), QString::fromStdString(WindowText(h)));
            } else if (auto* up = w->findChild<QToolButton*>("up")) {
                auto buddy = reinterpret_cast<HWND>(SendMessageA(h, UDM_GETBUDDY, 0, 0));
                INT lo = 0, hi = 0;
                SendMessageA(h, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
                const std::string was = WindowText(buddy);
                const LRESULT at = SendMessageA(h, UDM_GETPOS32, 0, 0);
                click(up);
                if (at < std::max(lo, hi)) QVERIFY2(WindowText(buddy) != was, qPrintable(what));
                QCOMPARE(qobject_cast<QLineEdit*>(m_windows->widget(buddy))->text(), QString::fromStdString(WindowText(buddy)));
            } else {
                continue;
            }
            ++worked;
        }
        QVERIFY(worked >= 8);
        click(frameButton(frame, IDCANCEL));
    });
    QVERIFY(effect().saveToMemory() == before);
}

void StudioTest::rainDensityWaitsForCustomRainDrops()
{
    QVERIFY(m_studio->chooseEffect("rain"));
    effect().set("RandomRain", 1);
    withFrame([&](CPropertyFrame& frame) {
        auto* density = control<QSlider>(frame, 155);
        auto* custom = control<QCheckBox>(frame, 158);
        QVERIFY(density && custom);
        QVERIFY(!density->isEnabled());
        QVERIFY(!custom->isChecked());
        click(custom);
        QVERIFY(custom->isChecked());
        QVERIFY(density->isEnabled());
        QCOMPARE(effect().get("RandomRain"), 0);
        // Enable off: every control but the Enable box waits for it.
        click(control<QCheckBox>(frame, 151));
        QVERIFY(!density->isEnabled());
        QVERIFY(!custom->isEnabled());
    });
    QCOMPARE(effect().get("RandomRain"), 1);
}

void StudioTest::cancelRevertsOkKeepsAndTheCloseBoxCancels()
{
    QVERIFY(m_studio->chooseEffect("dizzy"));
    effect().set("ZoomLevel", 300);
    // Cancel: the filter goes back to what it had when the frame opened.
    withFrame([&](CPropertyFrame& frame) {
        auto* zoom = control<QSlider>(frame, 161);
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_PageUp);
        QCOMPARE(effect().get("ZoomLevel"), 400);
        click(frameButton(frame, IDCANCEL));
    });
    QCOMPARE(effect().get("ZoomLevel"), 300);

    // Edits typed into the area boxes reach the filter digit by digit.
    withFrame([&](CPropertyFrame& frame) {
        click(control<QCheckBox>(frame, kAreaEnable));
        auto* right = control<QLineEdit>(frame, kRight);
        QVERIFY(right && right->isEnabled());
        right->setFocus();
        right->selectAll();
        QTest::keyClicks(right, "300");
        QCOMPARE(effect().get("Right"), 300);
        auto* left = control<QLineEdit>(frame, kLeft);
        QVERIFY(left && left->isEnabled());
        left->setFocus();
        left->selectAll();
        QTest::keyClicks(left, "1x2");  // the letter is refused
        QCOMPARE(left->text(), QString("12"));
        QCOMPARE(effect().get("Left"), 12);
        click(frameButton(frame, IDOK));
    });
    QCOMPARE(effect().get("Left"), 12);

    // OK keeps, and the page opens again with what was kept.
    withFrame([&](CPropertyFrame& frame) {
        auto* zoom = control<QSlider>(frame, 161);
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_PageDown);
        click(frameButton(frame, IDOK));
    });
    QCOMPARE(effect().get("ZoomLevel"), 200);
    // Kept as the module keeps the user's settings: the effect opened again
    // starts from them.
    QVERIFY(m_studio->chooseEffect("lens"));
    QVERIFY(m_studio->chooseEffect("dizzy"));
    QCOMPARE(effect().get("ZoomLevel"), 200);
    withFrame([&](CPropertyFrame& frame) {
        QCOMPARE(control<QSlider>(frame, 161)->value(), 200);
        // The About tab and back, then the close box: a cancel.
        auto* tabs = m_windows->widget(frame.Window())->findChild<QTabBar*>();
        tabs->setCurrentIndex(1);
        QCOMPARE(frame.ActiveTab(), size_t{1});
        tabs->setCurrentIndex(0);
        auto* zoom = control<QSlider>(frame, 161);
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_End);
        QCOMPARE(effect().get("ZoomLevel"), 1000);
        m_windows->widget(frame.Window())->close();
        QVERIFY(frame.Closed());
    });
    QCOMPARE(effect().get("ZoomLevel"), 200);
}

void StudioTest::agingColourChoosersShareTheirCustomColours()
{
    QVERIFY(m_studio->chooseEffect("aging"));
    for (const char* name : {"Enabled", "EnableDust"}) effect().set(name, 1);
    effect().set("RandomDust", 0);
    effect().set("DustColorType", 4);
    const int32_t before = effect().get("DustColor");
    const QColor chosen(10, 200, 30);
    withFrame([&](CPropertyFrame& frame) {
        auto* setColor = control<QPushButton>(frame, 143);
        QVERIFY(setColor && setColor->isEnabled());
        bool answered = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setCurrentColor(chosen);
            for (auto* button : dialog->findChildren<QPushButton*>()) {
                if (button->text().contains("Custom")) click(button);
            }
            answered = true;
            dialog->accept();
        });
        click(setColor);
        QVERIFY(answered);
        QCOMPARE(effect().get("DustColor"), kaleidos::packColor(10, 200, 30));
        // The swatch shows the colour the page paints it with.
        QWidget* swatch = control<QWidget>(frame, 148);
        QTRY_COMPARE(swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2), chosen);
    });
    QCOMPARE(effect().get("DustColor"), before);

    // Another Aging page of the process offers the colour among its custom
    // colours, whatever Qt's own dialog last held; cancelling changes nothing.
    QVERIFY(m_studio->chooseEffect("lens"));
    QVERIFY(m_studio->chooseEffect("aging"));
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, Qt::black);
    withFrame([&](CPropertyFrame& frame) {
        QColor offered;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            offered = QColorDialog::customColor(0);
            dialog->reject();
        });
        click(control<QPushButton>(frame, 143));
        QCOMPARE(offered, chosen);
        QCOMPARE(effect().get("DustColor"), before);
        QVERIFY(!frameButton(frame, IDC_FRAME_APPLY)->isEnabled());
    });
}

void StudioTest::hintsHelpAndTheAboutLinkReachTheirTargets()
{
    UrlRecorder urls;
    QDesktopServices::setUrlHandler("https", &urls, "open");
    QVERIFY(m_studio->chooseEffect("dizzy"));
    withFrame([&](CPropertyFrame& frame) {
        // The mouse over a control: the hint area says what it does.
        auto hint = [&] { return QString::fromStdString(WindowText(GetDlgItem(frame.PageWindow(), kHint))); };
        QTest::mouseMove(control<QWidget>(frame, 161));
        QTRY_COMPARE(hint(), QString("Controls the zooming factor."));
        QTest::mouseMove(control<QWidget>(frame, 160));
        QTRY_COMPARE(hint(), QString("Enable dizzy effect."));

        // F1 on a control and the Help button both open the effect's web help.
        auto* zoom = control<QSlider>(frame, 161);
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_F1);
        QCOMPARE(urls.opened.size(), 1);
        QVERIFY2(urls.opened[0].toString().startsWith("https://www.kaleidos.example/"), qPrintable(urls.opened[0].toString()));
        click(frameButton(frame, IDHELP));
        QCOMPARE(urls.opened.size(), 2);

        // The About page's link opens when pressed and let go on it.
        m_windows->widget(frame.Window())->findChild<QTabBar*>()->setCurrentIndex(1);
        QWidget* link = control<QWidget>(frame, kAboutLink);
        QVERIFY(link && link->isVisible());
        QTest::mouseMove(link);
        QTRY_COMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(urls.opened.size(), 3);
        QVERIFY(urls.opened[2].toString().startsWith("https://www.kaleidos.example/"));
    });
    QDesktopServices::unsetUrlHandler("https");
}

void StudioTest::seekingRestartsTheHistory()
{
    // Dizzy feeds each picture into the next: after a seek its picture is
    // what a fresh effect makes of that frame alone.
    QVERIFY(m_studio->chooseEffect("dizzy"));
    Player& player = m_studio->player();
    player.seek(20);
    QCOMPARE(player.position(), int64_t{20});
    const std::vector<uint8_t> settings = effect().saveToMemory();
    auto fresh = [&](int64_t index) {
        kaleidos::Effect alone("dizzy");
        alone.loadFromMemory(settings.data(), settings.size());
        std::vector<uint8_t> in(kaleidos_host::FrameBytes(kaleidos_host::kClipWidth, kaleidos_host::kClipHeight));
        std::vector<uint8_t> out(in.size());
        kaleidos_host::DrawClipFrame(index, in.data());
        const ptrdiff_t stride = kaleidos_host::FrameStride(kaleidos_host::kClipWidth);
        alone.process({in.data(), kaleidos_host::kClipWidth, kaleidos_host::kClipHeight, stride, kaleidos::PixelFormat::BGR24, true},
                      {out.data(), kaleidos_host::kClipWidth, kaleidos_host::kClipHeight, stride, kaleidos::PixelFormat::BGR24, true});
        return ToImage(out.data(), kaleidos_host::kClipWidth, kaleidos_host::kClipHeight);
    };
    QCOMPARE(player.processed(), fresh(20));
    player.step();
    QCOMPARE(player.position(), int64_t{21});
    QVERIFY(player.processed() != fresh(21));  // the step kept the history
    player.seek(5);
    QCOMPARE(player.processed(), fresh(5));

    player.play();
    QTRY_VERIFY(player.position() > 6);
    player.pause();
}

void StudioTest::liveInputsPlayWithoutSeekOrExport()
{
    // FFmpeg's generator device stands in for a camera: the same live path.
    QVERIFY(m_studio->chooseEffect("maze"));
    QVERIFY(m_studio->openDevice("lavfi", "testsrc=size=320x240:rate=25"));
    Player& player = m_studio->player();
    QVERIFY(player.source().live());
    QTRY_VERIFY(player.position() > 3);
    QCOMPARE(player.original().size(), QSize(320, 240));
    QVERIFY(player.processed() != player.original());
    QVERIFY(!m_studio->findChild<QSlider*>("seek")->isEnabled());
    player.pause();
    player.step();
    const int64_t at = player.position();
    player.seek(0);  // no earlier frames: nothing moves
    QCOMPARE(player.position(), at);
    QVERIFY(!m_studio->exportVideo(m_files.filePath("live.mp4")));
    QVERIFY(!QFile::exists(m_files.filePath("live.mp4")));

    QVERIFY(!m_studio->openDevice("v4l2", m_files.filePath("no camera")));
    QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    QApplication::activeModalWidget()->close();
}

void StudioTest::settingsFilesRoundTrip()
{
    QVERIFY(m_studio->chooseEffect("lens"));
    effect().set("Refraction", 42);
    const QString file = m_files.filePath("lens.xml");
    QVERIFY(m_studio->exportSettings(file));
    effect().set("Refraction", 99);
    QVERIFY(m_studio->importSettings(file));
    QCOMPARE(effect().get("Refraction"), 42);

    QFile damaged(m_files.filePath("damaged.xml"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x01\x02 not settings");
    damaged.close();
    QVERIFY(!m_studio->importSettings(damaged.fileName()));
    // The failure is told in a box that does not stop the pictures.
    QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    QApplication::activeModalWidget()->close();
}

void StudioTest::exportWritesTheTreatedClipAndCancelLeavesNothing()
{
    QVERIFY(m_studio->chooseEffect("glasstile"));
    const QString output = m_files.filePath("glass.mp4");
    QSignalSpy finished(m_studio.get(), &StudioWindow::exportFinished);
    QVERIFY(m_studio->exportVideo(output));
    QVERIFY(m_studio->exportProgress() && m_studio->exportProgress()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    auto reader = kaleidos_host::OpenReader(kaleidos_host::InputOptions{output.toStdString()});
    QCOMPARE(reader->Format().width, kaleidos_host::kClipWidth);
    std::vector<uint8_t> frame(kaleidos_host::FrameBytes(reader->Format().width, reader->Format().height));
    int64_t frames = 0, pts = 0;
    while (reader->Read(frame.data(), &pts)) ++frames;
    QCOMPARE(frames, int64_t{kaleidos_host::kClipFrames});

    // The studio plays what it wrote, and a seek lands on the very frame
    // that reading from the start reaches.
    Player& player = m_studio->player();
    QVERIFY(m_studio->openVideo(output));
    QVERIFY(player.playing());
    player.seek(100);
    QCOMPARE(player.position(), int64_t{100});
    const QImage sought = player.original();
    player.seek(0);
    for (int i = 0; i < 100; ++i) player.step();
    QCOMPARE(player.position(), int64_t{100});
    QCOMPARE(player.original(), sought);
    player.seek(10);
    QCOMPARE(player.position(), int64_t{10});
    QCOMPARE(player.original().size(), QSize(kaleidos_host::kClipWidth, kaleidos_host::kClipHeight));
    // A video that cannot be played leaves the one playing as it was.
    QVERIFY(!m_studio->openVideo(m_files.filePath("no such video.mp4")));
    QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
    QApplication::activeModalWidget()->close();
    QCOMPARE(player.position(), int64_t{10});
    player.step();
    QCOMPARE(player.position(), int64_t{11});

    const QString cancelled = m_files.filePath("cancelled.mp4");
    QVERIFY(m_studio->exportVideo(cancelled));
    emit m_studio->exportProgress()->canceled();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QCOMPARE(finished.at(1).at(0).toBool(), false);
    QCOMPARE(finished.at(1).at(1).toString(), QString("cancelled"));
    QVERIFY(!QFile::exists(cancelled));
    const QStringList left = QDir(m_files.path()).entryList(QDir::Files);
    QVERIFY2(left.filter("cancelled").isEmpty(), qPrintable(left.join(", ")));
}

void StudioTest::screenshotsOfEveryPage()
{
    const QString folder = m_files.filePath("shots");
    QProcess studio;
    studio.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KALEIDOS_REGISTRY_DIR", m_files.filePath("shots-registry"));
    studio.setProcessEnvironment(env);
    studio.start(KALEIDOS_STUDIO, {"--screenshots", folder});
    QVERIFY(studio.waitForFinished(120000));
    QCOMPARE(studio.exitStatus(), QProcess::NormalExit);
    QCOMPARE(studio.exitCode(), 0);
    QStringList expected{"studio", "about"};
    for (const kaleidos::EffectInfo& e : kaleidos::effects()) expected << QString::fromStdString(e.name);
    for (const QString& name : expected) {
        const QImage shot(QDir(folder).filePath(name + ".png"));
        QVERIFY2(!shot.isNull(), qPrintable(name));
        QVERIFY(shot.width() > 200 && shot.height() > 150);
        // Not a blank window: text, sliders and frames of many shades.
        QSet<QRgb> shades;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) shades.insert(shot.pixel(x, y));
        QVERIFY2(shades.size() > 20, qPrintable(name));
    }
}

QTEST_MAIN(StudioTest)
#include "studio_test.moc"
