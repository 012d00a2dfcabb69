#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickItem>

namespace tessovar::app::widgets {

// A flat rectangle with a border of whole pixels, drawn exactly as a Rectangle without radius or
// gradient draws: the cards' translucent background and hairline. Qt's raster engine hands every
// fill taller than about a hundred rows to a pool of threads and waits for them; for a card's
// thin translucent fills that hand-off costs far more than the pixels, and the night scene makes
// the cards repaint a dozen times a second. With the software renderer this item paints the same
// fills in bands short enough to stay on the painting thread; other renderers get plain
// rectangle nodes.
class Panel : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ border_color WRITE set_border_color NOTIFY lookChanged)
    Q_PROPERTY(int borderWidth READ border_width WRITE set_border_width NOTIFY lookChanged)

public:
    explicit Panel(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    QColor border_color() const { return border_color_; }
    int border_width() const { return border_width_; }
    void set_color(const QColor& value);
    void set_border_color(const QColor& value);
    void set_border_width(int value);

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;

private:
    template <class T>
    void change(T& field, const T& value);

    QColor color_ = Qt::white;
    QColor border_color_ = Qt::black;
    int border_width_ = 0;
};

}  // namespace tessovar::app::widgets
