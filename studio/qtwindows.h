// The Qt backend of the window layer: every window of the model becomes a Qt
// widget at its place, and what the user does to the widgets goes back
// through the input driver, so the controls report it as they always do.
//
// Dialog units are scaled from the dialog's font: the model lays a template
// out for its own average character, the backend moves and sizes each widget
// by the ratio of the Qt font's average character to that one.
#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <unordered_map>

#include "platform/win32/presenter.h"

namespace studio {

class QtWindows final : public QObject, public WindowPresenter {
    Q_OBJECT
public:
    // Installs itself as the window layer's presenter; the windows that
    // exist already appear at once.
    explicit QtWindows(QObject* parent = nullptr);
    ~QtWindows() override;
    QtWindows(const QtWindows&) = delete;
    QtWindows& operator=(const QtWindows&) = delete;

    // The widget that shows `hwnd`, null for none (the desktop has none).
    QWidget* widget(HWND hwnd) const;
    // The window a widget shows, null for a widget of no window.
    static HWND window(const QWidget* widget);
    // The window the model's top-level windows belong to, and how modal
    // they are (a property frame is modal to its owner).
    void setOwner(QWidget* owner) { m_owner = owner; }
    QWidget* owner() const { return m_owner; }

    void WindowCreated(HWND hwnd) override;
    void WindowDestroyed(HWND hwnd) override;
    void WindowMoved(HWND hwnd) override;
    void WindowShown(HWND hwnd, bool visible) override;
    void WindowEnabled(HWND hwnd, bool enabled) override;
    void WindowTextChanged(HWND hwnd) override;
    void WindowStateChanged(HWND hwnd, WindowState what) override;

signals:
    void windowGone(HWND hwnd);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Scale {
        double x = 1, y = 1;
    };
    QWidget* make(HWND hwnd, QWidget* parent);
    void place(HWND hwnd, QWidget* w);
    void syncText(HWND hwnd, QWidget* w);
    void syncState(HWND hwnd, QWidget* w, WindowState what);
    void syncEditMargin(HWND updown);
    void placeBesideOwner(QWidget* w) const;
    Scale scaleWithin(HWND parent) const;
    QFont dialogFont(HWND dialog) const;
    bool editKey(HWND edit, QWidget* w, class QKeyEvent* key);
    bool dialogKey(HWND hwnd, class QKeyEvent* key);
    void forward(HWND hwnd);

    std::unordered_map<HWND, QPointer<QWidget>> m_widgets;
    QPointer<QWidget> m_owner;
    WindowPresenter* m_previous = nullptr;
};

}  // namespace studio
