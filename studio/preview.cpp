/*
 * Draws the original and treated frames and lets the mouse move the split line. The setters store
 * what they are given and ask for a repaint; paintEvent works the layout out afresh from that
 * state and the widget's size. Painting and dragging share splitArea, which keeps the line under
 * the pointer.
 */
#include "studio/preview.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace studio {

Preview::Preview(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 180);
    // Qt then skips clearing the background, so paintEvent has to cover the whole widget; its
    // black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Preview::setFrames(const QImage& original, const QImage& processed)
{
    m_original = original;
    m_processed = processed;
    update();
}

void Preview::setMode(Mode mode)
{
    m_mode = mode;
    setCursor(mode == Mode::Split ? Qt::SplitHCursor : Qt::ArrowCursor);
    update();
}

void Preview::setSplit(double at)
{
    m_split = std::clamp(at, 0.0, 1.0);
    update();
}

// Largest centred fit: 1920x1080 into 478x420 gives 478x268, 76 pixels down.
QRect Preview::fit(const QSize& image, const QRect& into) const
{
    if (image.isEmpty()) return {};
    const QSize size = image.scaled(into.size(), Qt::KeepAspectRatio);
    return QRect(into.x() + (into.width() - size.width()) / 2, into.y() + (into.height() - size.height()) / 2,
                 size.width(), size.height());
}

QRect Preview::splitArea() const { return fit(m_processed.size(), rect()); }

void Preview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_processed.isNull()) return;
    if (m_mode == Mode::SideBySide) {
        const int half = width() / 2;
        painter.drawImage(fit(m_original.size(), QRect(0, 0, half - 2, height())), m_original);
        painter.drawImage(fit(m_processed.size(), QRect(half + 2, 0, width() - half - 2, height())), m_processed);
        return;
    }
    const QRect area = splitArea();
    const int line = area.x() + static_cast<int>(area.width() * m_split);
    painter.drawImage(area, m_processed);
    // The original's part left of the line, from the same place in the picture.
    const QRectF left(area.x(), area.y(), line - area.x(), area.height());
    // Widget pixels to original pixels: 1920 over an area 960 wide is 2, so a line at 480 takes
    // the original's first 960 columns.
    const double scale = double(m_original.width()) / area.width();
    painter.drawImage(left, m_original, QRectF(0, 0, left.width() * scale, m_original.height()));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(line, area.top(), line, area.bottom());
}

void Preview::mousePressEvent(QMouseEvent* event) { mouseMoveEvent(event); }

void Preview::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mode != Mode::Split || !(event->buttons() & Qt::LeftButton)) return;
    const QRect area = splitArea();
    // Measured from the picture's edge, not the widget's; setSplit clamps positions in the black
    // bars.
    if (area.width() > 0) setSplit(double(event->position().x() - area.x()) / area.width());
}

}  // namespace studio
