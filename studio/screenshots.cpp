/*
 * Drives the live studio window through the list of effects and grabs its widgets as they are
 * painted. For each effect the walk selects it, seeks to one fixed frame, opens its property frame
 * and saves the tabs from inside the callback, because the frame is cancelled before the callback
 * returns. A failed save is remembered in one flag and the walk goes on.
 */
#include "studio/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <kaleidos/host.h>

#include "platform/media/propframe.h"
#include "studio/mainwindow.h"
#include "studio/qtwindows.h"

namespace studio {
namespace {

// A frame of the demo clip with the disc well inside the picture.
constexpr int64_t kShownFrame = 45;

bool Save(const QPixmap& shot, const QString& path)
{
    if (!shot.isNull() && shot.save(path, "PNG")) return true;
    std::fprintf(stderr, "kaleidos-studio: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

bool WriteScreenshots(StudioWindow& window, const QtWindows& windows, const QString& folder)
{
    const QDir dir(folder);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "kaleidos-studio: cannot make the folder %s\n", qPrintable(folder));
        return false;
    }
    bool ok = true;
    bool aboutSaved = false;
    window.resize(1000, 520);
    window.show();
    window.openClip();
    for (const kaleidos::EffectInfo& effect : kaleidos::effects()) {
        const QString name = QString::fromStdString(effect.name);
        if (!window.chooseEffect(name)) return false;
        window.player().seek(kShownFrame);
        if (name == "lens") {
            QApplication::processEvents();
            // Save stands before the && so that an earlier failure does not skip this file.
            ok = Save(window.grab(), dir.filePath("studio.png")) && ok;
        }
        bool shown = false;
        window.showProperties([&](CPropertyFrame& frame) {
            for (size_t tab = 0; tab < frame.PageCount(); ++tab) {
                frame.SelectTab(tab);
                QApplication::processEvents();
                QWidget* shot = windows.widget(frame.Window());
                const bool about = tab > 0;
                // Tab 0 is the effect's own page; the later tabs count as the about page, which is
                // saved once for the whole run.
                if (!shot || (about && aboutSaved)) continue;
                ok = Save(shot->grab(), dir.filePath(about ? QString("about.png") : name + ".png")) && ok;
                aboutSaved = aboutSaved || about;
                shown = shown || !about;
            }
            frame.Cancel();
        });
        // A grabbed first tab sets shown even when its file could not be written, so this reports
        // a page that had no widget.
        if (!shown) {
            std::fprintf(stderr, "kaleidos-studio: the %s page did not open\n", qPrintable(name));
            ok = false;
        }
    }
    return ok;
}

}  // namespace studio
