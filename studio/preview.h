// The picture: the original and the treated frame side by side, or one
// frame with a split line that the mouse drags (the original on its left).
#pragma once
#include <QImage>
#include <QWidget>

namespace studio {

class Preview final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { SideBySide, Split };
    explicit Preview(QWidget* parent = nullptr);
    void setFrames(const QImage& original, const QImage& processed);
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // Where the split line stands, 0 (left edge) to 1.
    double split() const { return m_split; }
    void setSplit(double at);
    QSize sizeHint() const override { return {960, 420}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect fit(const QSize& image, const QRect& into) const;
    QRect splitArea() const;
    QImage m_original, m_processed;
    Mode m_mode = Mode::SideBySide;
    double m_split = 0.5;
};

}  // namespace studio
