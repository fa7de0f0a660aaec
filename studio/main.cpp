// kaleidos-studio: a video playing through an effect, and the effect's own
// property pages in a real window beside it.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <kaleidos/host.h>

#include "studio/mainwindow.h"
#include "studio/qtwindows.h"
#include "studio/screenshots.h"
#include "studio/sinks.h"


// Returns 2 for an effect that cannot be chosen, 1 when the screenshots fail, and otherwise 0 or
// the event loop's exit code.
int main(int argc, char** argv)
{
    // Comes before anything graphical: StudioIcon paints a QPixmap, which needs the application
    // object.
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kaleidos Studio");
    QApplication::setWindowIcon(studio::StudioIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription("Plays a video through a Kaleidos effect beside the effect's property pages.");
    parser.addHelpOption();
    parser.addPositionalArgument("video", "A video file FFmpeg decodes; without one, the built-in demo clip.", "[video]");
    const QCommandLineOption effect({"e", "effect"}, "The effect to start with.", "name");
    const QCommandLineOption camera("camera", "Play the V4L2 camera at this device (/dev/video0).", "device");
    const QCommandLineOption shots("screenshots", "Write a PNG of the studio and of every property page into the folder, then quit.", "folder");
    parser.addOptions({effect, camera, shots});
    parser.process(app);

    // Declared before the window so that it is destroyed after it; the window's destructor still
    // calls setOwner on it.
    studio::QtWindows windows;
    studio::DesktopSinks sinks(windows);
    studio::StudioWindow window(windows);
    if (parser.isSet(effect) && !window.chooseEffect(parser.value(effect))) {
        std::fprintf(stderr, "kaleidos-studio: no effect %s\n", qPrintable(parser.value(effect)));
        return 2;
    }
    if (parser.isSet(shots)) return studio::WriteScreenshots(window, windows, parser.value(shots)) ? 0 : 1;

    const QStringList files = parser.positionalArguments();
    // A file wins over --camera. If neither is given, or the opening throws, the demo clip opened
    // by the window's constructor remains.
    if (!files.isEmpty()) window.openVideo(files.front());
    else if (parser.isSet(camera)) window.openDevice("v4l2", parser.value(camera));
    window.show();
    // Needed for the demo clip, which openClip sets without starting it.
    window.player().play();
    return QApplication::exec();
}
