/*
 * Answers the window layer's message box, shell open and colour chooser requests with Qt dialogs
 * and the desktop's own handlers. DesktopSinks swaps its functions in and keeps the ones they
 * replace, which its destructor puts back. The two dialogs run modally and turn Qt's answer into
 * the Win32 value the caller expects.
 */
#include "studio/sinks.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "platform/win32/colorchooser.h"
#include "platform/win32/files.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/shell.h"
#include "studio/qtwindows.h"

namespace studio {
namespace {

// One slot of each kind serves the whole process, so the lifetimes of two DesktopSinks objects
// must not overlap.
MessageBoxSink g_oldBox;
ShellOpenSink g_oldShell;
ColorChooserSink g_oldColor;

QWidget* OwnerOf(const QtWindows& windows, HWND owner)
{
    // The request may name a control inside a dialog, so the top-level widget around it becomes
    // the parent.
    QWidget* w = windows.widget(owner);
    return w ? w->window() : windows.owner();
}

int ShowBox(const QtWindows& windows, HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    QMessageBox box(OwnerOf(windows, owner));
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    // The icon sits in the second hex digit of type and the buttons in the lowest: MB_YESNO |
    // MB_ICONWARNING is 0x34, giving 0x30 here and 4 below.
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

uintptr_t Open(const ShellRequest& request)
{
    if (!request.verb.empty() && request.verb != "open") return SE_ERR_NOASSOC;
    if (request.file.empty()) return SE_ERR_FNF;
    const QString target = QString::fromStdString(request.file);
    QUrl url(target, QUrl::StrictMode);
    // A name with a scheme of more than one letter is an address; anything
    // else (D:\Help\x.htm, /usr/share/...) is a local file.
    if (!url.isValid() || url.scheme().size() < 2 || !target.contains("://"))
        url = QUrl::fromLocalFile(QString::fromStdString(NativePath(request.file)));
    return QDesktopServices::openUrl(url) ? SE_ERR_SUCCESS : SE_ERR_NOASSOC;
}

bool ChooseColor(const QtWindows& windows, ColorChooserRequest& request, COLORREF* chosen)
{
    for (size_t i = 0; i < kCustomColorCount; ++i)
        QColorDialog::setCustomColor(static_cast<int>(i), ToQColor(request.customColors[i]));
    QColorDialog dialog(ToQColor(request.initial), OwnerOf(windows, request.owner));
    // Qt's own dialog, so its custom colours are the ones set here.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Cancelling returns before anything is written, so the request's custom colours and *chosen
    // keep their values.
    if (dialog.exec() != QDialog::Accepted) return false;
    for (size_t i = 0; i < kCustomColorCount; ++i)
        request.customColors[i] = ToColorref(QColorDialog::customColor(static_cast<int>(i)));
    *chosen = ToColorref(dialog.selectedColor());
    return true;
}

}  // namespace

// A COLORREF holds red in its lowest byte: 0x123456 becomes red 0x56, green 0x34, blue 0x12.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
COLORREF ToColorref(const QColor& c)
{
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

DesktopSinks::DesktopSinks(const QtWindows& windows)
{
    // The sinks can outlive the windows object; the QPointer then reads null, a box answers IDOK
    // and the chooser reports no choice.
    QPointer<const QtWindows> w(&windows);
    g_oldBox = SetMessageBoxSink([w](HWND owner, const std::string& text, const std::string& caption, UINT type) {
        return w ? ShowBox(*w, owner, text, caption, type) : IDOK;
    });
    g_oldShell = SetShellOpenSink(Open);
    g_oldColor = SetColorChooserSink([w](ColorChooserRequest& request, COLORREF* chosen) {
        return w && ChooseColor(*w, request, chosen);
    });
}

DesktopSinks::~DesktopSinks()
{
    SetMessageBoxSink(std::move(g_oldBox));
    SetShellOpenSink(std::move(g_oldShell));
    SetColorChooserSink(std::move(g_oldColor));
}

}  // namespace studio
