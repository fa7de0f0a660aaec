/*
 * Shows the windows of a Win32-style model as Qt widgets and passes the user's actions back to it.
 * The model calls the Window... methods, which find the widget in m_widgets and copy place, text
 * and state into it through place, syncText and syncState. In the other direction, widget signals
 * and eventFilter turn clicks, drags and keys into input calls on the window's handle. The model
 * has the last word: after an action its state is read back, and signals are blocked during such
 * copying so that it does not return as user input.
 */
#include "studio/qtwindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/win32/controls.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "studio/sinks.h"

namespace studio {
namespace {

// Each widget carries its window's handle under this property, which is how window() gets from a
// widget to the model.
constexpr char kHandleProperty[] = "kaleidosWindow";
// A static's type is a number in the low bits of its style, not a set of flags, so it is masked
// out and then compared whole.
constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kStaticRight = 0x2;

// The zeroed buffer gives an empty name if the call writes nothing.
std::string ClassOf(HWND hwnd)
{
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

bool IsClass(HWND hwnd, LPCSTR name) { return ClassOf(hwnd) == name; }

QString TextOf(HWND hwnd) { return QString::fromStdString(WindowText(hwnd)); }

// Whatever lacks WS_CHILD counts, so a popup with an owner is top-level too.
bool IsTopLevel(HWND hwnd) { return !(WindowStyle(hwnd) & WS_CHILD); }

// Templates are laid out for the fonts of another system; where a Qt font
// runs a little wider, the text is set a little smaller rather than cut.
constexpr int kShrinkSteps = 6;
// Six steps of 0.94 take the text down to about 69% of its size at the least.
constexpr double kShrinkFactor = 0.94;

// Starts from the parent's font each time, so repeated calls do not add up and a shorter text gets
// its full size back. A font sized in pixels reports a point size of -1 and is left alone.
void FitButtonText(QAbstractButton* button)
{
    QFont font = button->parentWidget() ? button->parentWidget()->font() : QApplication::font();
    button->setFont(font);
    for (int i = 0; i < kShrinkSteps && button->sizeHint().width() > button->width() && font.pointSizeF() > 0; ++i) {
        font.setPointSizeF(font.pointSizeF() * kShrinkFactor);
        button->setFont(font);
    }
}

// The window's own top-level window in the model.
HWND TopLevelOf(HWND hwnd)
{
    while (hwnd && (WindowStyle(hwnd) & WS_CHILD) && GetParent(hwnd)) hwnd = GetParent(hwnd);
    // A child without a parent ends the walk and is its own answer; null gives null.
    return hwnd;
}

// A static control paints what the model holds, in the colours its parent
// picks for it through WM_CTLCOLORSTATIC, as Win32 statics do.
class StaticControl final : public QFrame {
public:
    StaticControl(HWND hwnd, QWidget* parent) : QFrame(parent), m_hwnd(hwnd)
    {
        if (WindowStyle(hwnd) & SS_SUNKEN) setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The widget is deleted later than its window, so the handle may already be dead here.
        if (!IsWindow(m_hwnd)) return;
        QPainter painter(this);
        QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
        if (HWND parent = GetParent(m_hwnd)) {
            // The parent sets its colours on this device context and returns the background brush,
            // so the text colour has to be read from the same context before it is released.
            HDC dc = GetDC(m_hwnd);
            auto brush = reinterpret_cast<HBRUSH>(
                SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hwnd)));
            COLORREF fill = 0;
            if (brush) {
                // A disabled control keeps the palette's grey whatever colour the parent chose.
                if (isEnabled()) text = ToQColor(GetTextColor(dc));
                // The face brush is the dialog's own background: Qt's palette paints it.
                if (brush != GetSysColorBrush(COLOR_BTNFACE) && GetBrushColor(brush, &fill))
                    painter.fillRect(contentsRect(), ToQColor(fill));
            }
            ReleaseDC(m_hwnd, dc);
        }
        drawFrame(&painter);
        const DWORD type = WindowStyle(m_hwnd) & kStaticTypeMask;
        // The application's icon is drawn here, as a centred square on the shorter side; a 40x30
        // control shows it at 30x30, 5 pixels in.
        if (type == SS_ICON) {
            QIcon icon = QApplication::windowIcon();
            if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
            const int side = std::min(width(), height());
            icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
            return;
        }
        int flags = Qt::TextShowMnemonic | Qt::TextWordWrap | Qt::AlignTop;
        flags |= type == SS_CENTER ? Qt::AlignHCenter : type == kStaticRight ? Qt::AlignRight : Qt::AlignLeft;
        // Read from the model at each paint, which is why syncText need only ask for a repaint of
        // a static.
        const QString words = TextOf(m_hwnd);
        const QRect box = contentsRect();
        QFont font = this->font();
        // Shrinks a copy of the font, so the widget's own stays at full size for the next paint.
        // Text that still does not fit after the last step is drawn at that smallest size.
        for (int i = 0; i < kShrinkSteps && font.pointSizeF() > 0; ++i) {
            const QRect need = QFontMetrics(font).boundingRect(box, flags, words);
            if (need.width() <= box.width() && need.height() <= box.height()) break;
            font.setPointSizeF(font.pointSizeF() * kShrinkFactor);
        }
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(box, flags, words);
    }

private:
    HWND m_hwnd;
};

// An up-down: two arrow buttons, each press one step of the model's control.
class UpDownControl final : public QWidget {
public:
    UpDownControl(HWND hwnd, QWidget* parent) : QWidget(parent)
    {
        for (bool up : {true, false}) {
            auto* arrow = new QToolButton(this);
            arrow->setObjectName(up ? "up" : "down");
            arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            // A held arrow keeps sending clicked, and so keeps stepping the model's control.
            arrow->setAutoRepeat(true);
            // Pressing an arrow leaves the keyboard focus where it was, for instance in the edit
            // beside it.
            arrow->setFocusPolicy(Qt::NoFocus);
            connect(arrow, &QToolButton::clicked, this, [hwnd, up] { input::PressArrow(hwnd, up); });
            (up ? m_up : m_down) = arrow;
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int half = height() / 2;
        m_up->setGeometry(0, 0, width(), half);
        // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
        m_down->setGeometry(0, half, width(), height() - half);
    }

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

// A tab control: the tabs along its top and the panel the pages lie over.
class TabControl final : public QWidget {
public:
    explicit TabControl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this))
    {
        m_bar->setDrawBase(false);
        m_bar->setExpanding(false);
    }
    QTabBar* bar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent*) override { m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height()); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        // The panel starts one pixel above the bar's lower edge, so that the tabs join its frame
        // without a gap.
        option.rect = rect().adjusted(0, m_bar->height() - 1, 0, 0);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
    }

private:
    QTabBar* m_bar;
};

}  // namespace

// The presenter that was there before is kept, and the destructor puts it back.
QtWindows::QtWindows(QObject* parent) : QObject(parent) { m_previous = SetWindowPresenter(this); }

QtWindows::~QtWindows()
{
    // Stepping down first means the model no longer calls this object while its widgets are being
    // given up. An entry may be null already, because Qt deletes children along with their parent.
    SetWindowPresenter(m_previous);
    for (auto& [hwnd, w] : m_widgets) {
        if (w) w->deleteLater();
    }
}

// Null for an unknown handle and also for a widget Qt has already deleted, since the map holds
// guarded pointers.
QWidget* QtWindows::widget(HWND hwnd) const
{
    auto it = m_widgets.find(hwnd);
    return it == m_widgets.end() ? nullptr : it->second.data();
}

// A widget without the property yields null, which eventFilter relies on when it climbs from an
// inner widget to its control.
HWND QtWindows::window(const QWidget* widget)
{
    if (!widget) return nullptr;
    return reinterpret_cast<HWND>(widget->property(kHandleProperty).value<quintptr>());
}

// With an application font of 10 points, a template asking for 9 gets 10 * 9 / 8 = 11.25. Without
// a template the application's font is used as it is.
QFont QtWindows::dialogFont(HWND dialog) const
{
    QFont font = QApplication::font();
    // The application's font stands for the usual 8-point dialog font.
    if (const DialogTemplate* tpl = DialogTemplateOf(dialog); tpl && tpl->pointSize && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * tpl->pointSize / 8.0);
    return font;
}

QtWindows::Scale QtWindows::scaleWithin(HWND parent) const
{
    // The nearest window with a template decides, so controls on a page nested in another dialog
    // follow the page's own font.
    HWND dialog = parent;
    while (dialog && !DialogTemplateOf(dialog)) dialog = GetParent(dialog);
    // Outside any dialog, a bare 8-point template stands in.
    DialogTemplate plain{};
    plain.pointSize = 8;
    const SIZE model = DialogBaseUnits(dialog ? *DialogTemplateOf(dialog) : plain);
    const QFontMetricsF metrics(dialogFont(dialog));
    // The average width over the 52 letters is the measure Win32 takes for a dialog's horizontal
    // base unit. If it is 7.5 here and 6 in the model, x grows by 1.25 and a model x of 100 lands
    // at 125.
    const double average = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    return Scale{average / model.cx, metrics.height() / model.cy};
}

// The window class picks the widget, and for buttons the type bits of the style do. A class not
// listed, such as a dialog's own, becomes a plain QWidget that holds its children.
QWidget* QtWindows::make(HWND hwnd, QWidget* parent)
{
    const DWORD style = WindowStyle(hwnd);
    const std::string cls = ClassOf(hwnd);
    if (cls == WC_BUTTONA) {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: return new QCheckBox(parent);
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            // The model keeps each radio group by its own rule.
            auto* radio = new QRadioButton(parent);
            radio->setAutoExclusive(false);
            return radio;
        }
        case BS_GROUPBOX: return new QGroupBox(parent);
        // The remaining button types all become push buttons.
        default: return new QPushButton(parent);
        }
    }
    if (cls == WC_STATICA) return new StaticControl(hwnd, parent);
    if (cls == WC_EDITA) {
        auto* edit = new QLineEdit(parent);
        // Every change goes through the model's edit, so nothing may change
        // the text behind its back.
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setDragEnabled(false);
        edit->setAcceptDrops(false);
        return edit;
    }
    if (cls == TRACKBAR_CLASSA) {
        auto* slider = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
        slider->setTickPosition((style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
        slider->setFocusPolicy(Qt::StrongFocus);
        // A disabled slider's filled groove in the grey of the other disabled controls.
        QPalette palette = slider->palette();
        palette.setColor(QPalette::Disabled, QPalette::Highlight, palette.color(QPalette::Disabled, QPalette::Mid));
        slider->setPalette(palette);
        return slider;
    }
    if (cls == UPDOWN_CLASSA) return new UpDownControl(hwnd, parent);
    if (cls == WC_TABCONTROLA) return new TabControl(parent);
    return new QWidget(parent);
}

// Builds and fills the widget before connecting it, so that the first sync is not taken for the
// user's doing, and shows it last, when size, text and state are right. The map entry comes before
// the syncing because syncEditMargin looks its widgets up there.
void QtWindows::WindowCreated(HWND hwnd)
{
    if (IsClass(hwnd, "#32769")) return;  // the desktop is the screen itself
    HWND parentHwnd = GetParent(hwnd);
    QWidget* parent = widget(parentHwnd);
    // A child whose parent has no widget is shown as a window of its own.
    const bool top = IsTopLevel(hwnd) || !parent;
    QWidget* w = make(hwnd, top ? nullptr : parent);
    w->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
    const int id = GetDlgCtrlID(hwnd);
    // A control with id 7 can be found as "control-7"; one with id 0 goes by its class name.
    w->setObjectName(id ? QString("control-%1").arg(id) : QString::fromStdString(ClassOf(hwnd)));
    if (top) {
        // A top-level window of the model belongs to the host's window and
        // is modal, as the property frame is.
        w->setParent(m_owner, Qt::Dialog);
        w->setWindowModality(Qt::ApplicationModal);
        // Closing must not delete the widget: its life ends in WindowDestroyed.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_widgets[hwnd] = w;
    // A dialog's template is known once its controls are made, and its font
    // reaches them from it.
    if (parent && DialogTemplateOf(parentHwnd) && !parent->property("dialogFont").toBool()) {
        parent->setFont(dialogFont(parentHwnd));
        // Marks the font as set, so that this is done for the first child and not again for those
        // that follow.
        parent->setProperty("dialogFont", true);
    }
    w->installEventFilter(this);
    // At this point the children are just the control's own parts, such as the arrows or the tab
    // bar. The model's child windows come later and get the filter in their own call.
    for (QWidget* inner : w->findChildren<QWidget*>()) inner->installEventFilter(this);
    place(hwnd, w);
    syncText(hwnd, w);
    // Range also sets the position, so Position needs no turn of its own.
    for (WindowState s : {WindowState::Check, WindowState::Range, WindowState::Selection, WindowState::Items})
        syncState(hwnd, w, s);
    w->setEnabled(!(WindowStyle(hwnd) & WS_DISABLED));

    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // The click may destroy the window, as OK can, so forward takes the handle and looks the
        // widget up again.
        connect(button, &QAbstractButton::clicked, this, [this, hwnd] {
            input::Click(hwnd);
            forward(hwnd);
        });
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        // This signal comes after the slider has moved its position but before that becomes its
        // value. Steps and pages go over as keys, so the model applies its own step sizes. The
        // position it then reports is written back, and that, not Qt's guess, is what the slider
        // adopts.
        connect(slider, &QAbstractSlider::actionTriggered, this, [this, hwnd, slider](int action) {
            switch (action) {
            case QAbstractSlider::SliderMove:
                input::TrackSlider(hwnd, slider->sliderPosition());
                // A wheel turn moves the thumb without holding it.
                if (!slider->isSliderDown()) input::ReleaseSlider(hwnd);
                break;
            case QAbstractSlider::SliderSingleStepAdd: input::PressKey(hwnd, VK_RIGHT); break;
            case QAbstractSlider::SliderSingleStepSub: input::PressKey(hwnd, VK_LEFT); break;
            case QAbstractSlider::SliderPageStepAdd: input::PressKey(hwnd, VK_NEXT); break;
            case QAbstractSlider::SliderPageStepSub: input::PressKey(hwnd, VK_PRIOR); break;
            case QAbstractSlider::SliderToMinimum:
            case QAbstractSlider::SliderToMaximum:
                // Going to either end is played as one drag to that limit.
                input::DragSlider(hwnd, action == QAbstractSlider::SliderToMinimum ? slider->minimum() : slider->maximum());
                break;
            default: break;
            }
            // Qt takes the thumb's place as the value once this returns.
            if (IsWindow(hwnd)) slider->setSliderPosition(static_cast<int>(SendMessageA(hwnd, TBM_GETPOS, 0, 0)));
        });
        // Ends a real drag; actions from keys do not come through here.
        connect(slider, &QAbstractSlider::sliderReleased, this, [hwnd] { input::ReleaseSlider(hwnd); });
    } else if (auto* tabs = dynamic_cast<TabControl*>(w)) {
        // This signal also fires when code changes the index, which is why syncState blocks the
        // bar's signals before it does so.
        connect(tabs->bar(), &QTabBar::currentChanged, this, [this, hwnd](int index) {
            input::SelectTab(hwnd, index);
            forward(hwnd);
        });
    }
    // Both the up-down and its buddy must have widgets by now for the margin to be set; a later
    // change of buddy arrives as WindowState::Buddy.
    if (IsClass(hwnd, UPDOWN_CLASSA)) syncEditMargin(hwnd);
    const bool visible = (WindowStyle(hwnd) & WS_VISIBLE) != 0;
    // Moved while still hidden, so it does not appear in one place and jump to another.
    if (visible && top) placeBesideOwner(w);
    w->setVisible(visible);
}

void QtWindows::placeBesideOwner(QWidget* w) const
{
    // Beside the owner, where the picture it changes stays in view, when the
    // screen has room there; else the window manager places it.
    if (!m_owner || !m_owner->isVisible()) return;
    const QRect owner = m_owner->frameGeometry();
    const QScreen* screen = m_owner->screen();
    // The available area leaves out task bars and docks. Without a screen it is empty, contains
    // nothing, and the widget is not moved.
    const QRect room = screen ? screen->availableGeometry() : QRect();
    // If the owner's right edge is at 1000, a widget 400 wide goes from 1008 to 1407, and is moved
    // there if all of it lies in the free area.
    const QRect beside(owner.right() + 8, owner.top(), w->width(), w->height());
    if (room.contains(beside)) w->move(beside.topLeft());
}

void QtWindows::forward(HWND hwnd)
{
    // The model may have refused what Qt already shows.
    QWidget* w = widget(hwnd);
    // The action just passed on may have destroyed the window.
    if (!w || !IsWindow(hwnd)) return;
    // Check and selection are what a click or a change of tab has already altered on the Qt side.
    syncState(hwnd, w, WindowState::Check);
    syncState(hwnd, w, WindowState::Selection);
}

void QtWindows::WindowDestroyed(HWND hwnd)
{
    auto it = m_widgets.find(hwnd);
    if (it == m_widgets.end()) return;
    QPointer<QWidget> w = it->second;
    // Taken out of the map before the widget is touched, so a call for this handle during the
    // teardown finds nothing.
    m_widgets.erase(it);
    if (w) {
        // The widget may be inside one of its own signals: it goes once
        // they are done.
        w->hide();
        // Without the handle the widget no longer leads to the model, so events still queued for
        // it are not passed on.
        w->setProperty(kHandleProperty, QVariant());
        w->removeEventFilter(this);
        w->disconnect(this);
        // Connections can start from an inner part, as the tab bar's does, so these are cut as
        // well.
        for (QObject* inner : w->findChildren<QObject*>()) inner->disconnect(this);
        w->deleteLater();
    }
    // Sent for a known handle even if Qt had already deleted its widget.
    emit windowGone(hwnd);
}

void QtWindows::place(HWND hwnd, QWidget* w)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    const Scale s = scaleWithin(IsTopLevel(hwnd) ? nullptr : GetParent(hwnd));
    // The edges are rounded, not the widths, so controls that touch in the model still touch here.
    // At a scale of 1.25, edges 0, 10, 20 and 30 become 0, 13, 25 and 38; rounding each width of
    // 12.5 to 13 would make neighbours overlap.
    const int left = static_cast<int>(std::lround(r.left * s.x)), top = static_cast<int>(std::lround(r.top * s.y));
    const int right = static_cast<int>(std::lround(r.right * s.x)), bottom = static_cast<int>(std::lround(r.bottom * s.y));
    if (w->isWindow()) {
        // A top-level window gets its size alone; where it stands is up to placeBesideOwner or the
        // window manager.
        w->setFixedSize(right - left, bottom - top);
    } else {
        w->setGeometry(left, top, right - left, bottom - top);
    }
    // A new width changes whether the label fits.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) FitButtonText(button);
}

void QtWindows::syncText(HWND hwnd, QWidget* w)
{
    const QString text = TextOf(hwnd);
    if (w->isWindow()) w->setWindowTitle(text);
    // In the model a group box is a kind of button, but QGroupBox is not a QAbstractButton, so it
    // has a branch of its own.
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
        FitButtonText(button);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Setting even an equal text would send the cursor to the end, so an unchanged one is left
        // alone.
        if (edit->text() != text) {
            const QSignalBlocker block(edit);
            edit->setText(text);
        }
    } else {
        // The rest have no text of their own to set; a static reads the model's when it paints.
        w->update();
    }
}

void QtWindows::syncState(HWND hwnd, QWidget* w, WindowState what)
{
    switch (what) {
    case WindowState::Check:
        // Push buttons have no check state and are passed over.
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
            const QSignalBlocker block(button);
            // Any state other than checked, including the indeterminate one, shows as unchecked.
            button->setChecked(SendMessageA(hwnd, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED));
        }
        break;
    case WindowState::Range:
    case WindowState::Position:
        if (auto* slider = qobject_cast<QSlider*>(w)) {
            const QSignalBlocker block(slider);
            const auto lo = static_cast<int>(SendMessageA(hwnd, TBM_GETRANGEMIN, 0, 0));
            const auto hi = static_cast<int>(SendMessageA(hwnd, TBM_GETRANGEMAX, 0, 0));
            // A trackbar's limits may be reversed, 100 to 0 for example, but QSlider needs the
            // smaller first. The range is set before the value because setValue clamps to it.
            slider->setRange(std::min(lo, hi), std::max(lo, hi));
            slider->setPageStep(static_cast<int>(SendMessageA(hwnd, TBM_GETPAGESIZE, 0, 0)));
            slider->setSingleStep(static_cast<int>(SendMessageA(hwnd, TBM_GETLINESIZE, 0, 0)));
            slider->setValue(static_cast<int>(SendMessageA(hwnd, TBM_GETPOS, 0, 0)));
        }
        break;
    case WindowState::Selection:
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            DWORD start = 0, end = 0;
            SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            const QSignalBlocker block(edit);
            // An empty selection is a cursor position. Otherwise Qt wants a start and a length: 2
            // to 5 becomes start 2, length 3.
            if (start == end) edit->setCursorPosition(static_cast<int>(end));
            else edit->setSelection(static_cast<int>(start), static_cast<int>(end - start));
        } else if (auto* tabs = dynamic_cast<TabControl*>(w)) {
            const QSignalBlocker block(tabs->bar());
            tabs->bar()->setCurrentIndex(static_cast<int>(SendMessageA(hwnd, TCM_GETCURSEL, 0, 0)));
        }
        break;
    case WindowState::Items:
        if (auto* tabs = dynamic_cast<TabControl*>(w)) {
            // Removing and adding tabs moves the current index about; with signals blocked, none
            // of that reaches the model as a choice.
            const QSignalBlocker block(tabs->bar());
            while (tabs->bar()->count() > 0) tabs->bar()->removeTab(0);
            const auto count = static_cast<int>(SendMessageA(hwnd, TCM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                // Titles longer than 255 bytes are cut to leave room for the closing zero.
                char title[256] = {};
                TCITEMA item{TCIF_TEXT, 0, 0, title, sizeof title, 0, 0};
                SendMessageA(hwnd, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
                tabs->bar()->addTab(QString::fromUtf8(title));
            }
            tabs->bar()->setCurrentIndex(static_cast<int>(SendMessageA(hwnd, TCM_GETCURSEL, 0, 0)));
            // The bar's natural height depends on its tabs, and the tab control gets no resize
            // event when they change.
            tabs->bar()->setGeometry(0, 0, tabs->width(), tabs->bar()->sizeHint().height());
        }
        break;
    case WindowState::Buddy: syncEditMargin(hwnd); break;
    case WindowState::Paint: w->update(); break;
    }
}

void QtWindows::syncEditMargin(HWND updown)
{
    // An up-down over its buddy's right edge: the buddy's text stops short of it.
    auto buddy = reinterpret_cast<HWND>(SendMessageA(updown, UDM_GETBUDDY, 0, 0));
    auto* edit = qobject_cast<QLineEdit*>(widget(buddy));
    QWidget* arrows = widget(updown);
    // The two rectangles can be compared only under one parent, since each is given in its
    // parent's coordinates.
    if (!edit || !arrows || edit->parentWidget() != arrows->parentWidget()) return;
    const QRect overlap = edit->geometry() & arrows->geometry();
    // An edit from x 10 to 69 with arrows from 54 to 69 gets a margin of 16. Without an overlap
    // the margin goes back to 0, which clears one set earlier.
    edit->setTextMargins(0, 0, overlap.isEmpty() ? 0 : overlap.width(), 0);
}

void QtWindows::WindowMoved(HWND hwnd)
{
    QWidget* w = widget(hwnd);
    if (!w) return;
    place(hwnd, w);
    if (IsClass(hwnd, UPDOWN_CLASSA)) syncEditMargin(hwnd);
}

void QtWindows::WindowShown(HWND hwnd, bool visible)
{
    QWidget* w = widget(hwnd);
    if (!w) return;
    // Placed just when it goes from hidden to shown, so a window the user has moved is not pulled
    // back by a repeated call.
    if (visible && w->isWindow() && !w->isVisible()) placeBesideOwner(w);
    w->setVisible(visible);
    if (visible && w->isWindow()) {
        w->raise();
        w->activateWindow();
    }
}

void QtWindows::WindowEnabled(HWND hwnd, bool enabled)
{
    if (QWidget* w = widget(hwnd)) w->setEnabled(enabled);
}

void QtWindows::WindowTextChanged(HWND hwnd)
{
    if (QWidget* w = widget(hwnd)) syncText(hwnd, w);
}

void QtWindows::WindowStateChanged(HWND hwnd, WindowState what)
{
    if (QWidget* w = widget(hwnd)) syncState(hwnd, w, what);
}

// Turns a key into typing in the model's edit, whose new text and selection come back through
// syncText and syncState. True means the key is used up and QLineEdit does not see it. False
// leaves it to Qt, as for Left, Right and Copy, which move the cursor or read the text without
// changing it.
bool QtWindows::editKey(HWND edit, QWidget* w, QKeyEvent* key)
{
    auto* line = static_cast<QLineEdit*>(w);
    // The model's edit types at its own selection: it takes Qt's first.
    auto select = [&] {
        // A bare cursor counts as an empty selection: at 4 it gives 4 to 4, while three characters
        // selected from 2 give 2 to 5.
        const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        const int end = line->hasSelectedText() ? start + line->selectionLength() : start;
        input::Select(edit, start, end);
    };
    if (key->matches(QKeySequence::Paste)) {
        select();
        input::Type(edit, QApplication::clipboard()->text().toStdString());
        return true;
    }
    if (key->matches(QKeySequence::Cut)) {
        // With nothing selected the key is still used up, and the clipboard keeps what it had.
        if (line->hasSelectedText()) {
            QApplication::clipboard()->setText(line->selectedText());
            select();
            // A backspace over a selection removes the selection.
            input::Type(edit, "\b");
        }
        return true;
    }
    // Used up without effect, because QLineEdit's own undo would change the text without the
    // model.
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) return true;
    switch (key->key()) {
    case Qt::Key_Backspace:
        select();
        input::Type(edit, "\b");
        return true;
    case Qt::Key_Delete:
        select();
        input::PressKey(edit, VK_DELETE);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // These go over as plain keys for the model's window to act on, with no selection sent
        // first.
        input::PressKey(edit, key->key() == Qt::Key_Up ? VK_UP : VK_DOWN);
        return true;
    default: break;
    }
    const QString text = key->text();
    // Enter arrives as a control character and so is left to dialogKey. Combinations with Ctrl or
    // Alt are shortcuts, not text.
    if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    select();
    input::Type(edit, text.toStdString());
    return true;
}

bool QtWindows::dialogKey(HWND hwnd, QKeyEvent* key)
{
    // Escape and Enter press Cancel and OK of the window, as in a dialog.
    HWND top = TopLevelOf(hwnd);
    // Without a Cancel button this is false and the key goes on to Qt.
    if (key->key() == Qt::Key_Escape) return top && GetDlgItem(top, IDCANCEL) && input::Click(GetDlgItem(top, IDCANCEL));
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // The push types are the two lowest numbers, so this holds for plain and default push buttons:
    // Enter presses the one with the focus instead of OK. On a check box it falls through to OK.
    if (IsClass(hwnd, WC_BUTTONA) && (WindowStyle(hwnd) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) return input::Click(hwnd);
    return top && GetDlgItem(top, IDOK) && input::Click(GetDlgItem(top, IDOK));
}

bool QtWindows::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // Inner widgets (the arrows of an up-down, a tab control's bar) act for
    // the control they are part of.
    QWidget* owner = w;
    while (owner && !window(owner)) owner = owner->parentWidget();
    HWND hwnd = window(owner);
    // Widgets that belong to no living window keep Qt's normal handling.
    if (!hwnd || !IsWindow(hwnd)) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter: {
        // Moving the mouse in the model lets its window choose a cursor, which is then read back
        // and translated. Shapes other than the hand and the text beam become the arrow.
        input::MoveMouse(hwnd);
        const auto cursor = reinterpret_cast<uintptr_t>(GetCursor());
        const auto hand = reinterpret_cast<uintptr_t>(LoadCursorA(nullptr, IDC_HAND));
        const auto beam = reinterpret_cast<uintptr_t>(LoadCursorA(nullptr, IDC_IBEAM));
        w->setCursor(cursor == hand ? Qt::PointingHandCursor : cursor == beam ? Qt::IBeamCursor : Qt::ArrowCursor);
        break;
    }
    case QEvent::MouseButtonPress:
        // Statics have no Qt signal for a press, so theirs is passed on here; buttons, sliders and
        // tabs report through their signals.
        if (IsClass(hwnd, WC_STATICA) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) input::MouseDown(hwnd);
        break;
    case QEvent::MouseButtonRelease:
        if (IsClass(hwnd, WC_STATICA) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The button comes up over whatever is under the mouse now.
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Qt sends the release to the widget that took the press, even when the pointer has
            // left it, so the target has to be looked up.
            QWidget* under = w->rect().contains(mouse->position().toPoint())
                                 ? w
                                 : QApplication::widgetAt(mouse->globalPosition().toPoint());
            while (under && !window(under)) under = under->parentWidget();
            if (HWND target = window(under)) input::MouseUp(target);
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Taken before the edit and dialog keys, so that help works from any control.
        if (key->key() == Qt::Key_F1) {
            input::PressF1(hwnd);
            return true;
        }
        // editKey casts the widget to QLineEdit, so it must be the control itself and not a part
        // inside it. It also comes before dialogKey, which gets what the edit declined.
        if (IsClass(hwnd, WC_EDITA) && w == owner && editKey(hwnd, w, key)) return true;
        if (dialogKey(hwnd, key)) return true;
        break;
    }
    case QEvent::InputMethod:
        if (IsClass(hwnd, WC_EDITA)) {
            // Text from an input method comes without key presses. The finished part is typed into
            // the model, and the event is used up so that QLineEdit does not insert it as well.
            const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
            if (!text.isEmpty()) input::Type(hwnd, text.toStdString());
            return true;
        }
        break;
    case QEvent::Close:
        if (w == owner && w->isWindow()) {
            // The close box asks the window; it goes when the model destroys it.
            event->ignore();
            input::Close(hwnd);
            return true;
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace studio
