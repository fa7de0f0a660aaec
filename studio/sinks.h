// The window layer's user-facing sinks on the desktop: message boxes as
// QMessageBox, shell open (web help, local help files, the About link)
// through QDesktopServices, the colour chooser as QColorDialog with the
// caller's custom colours.
#pragma once
#include <QColor>

#include "platform/win32/gdi.h"

namespace studio {

class QtWindows;

// Installs the three sinks; the dialogs belong to the window the model
// names as their owner, else to the windows' owner. Uninstalls them when
// it goes.
class DesktopSinks {
public:
    explicit DesktopSinks(const QtWindows& windows);
    ~DesktopSinks();
    DesktopSinks(const DesktopSinks&) = delete;
    DesktopSinks& operator=(const DesktopSinks&) = delete;
};

QColor ToQColor(COLORREF c);
COLORREF ToColorref(const QColor& c);

}  // namespace studio
