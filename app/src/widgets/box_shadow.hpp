#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickItem>

#include <optional>

namespace tessovar::app::widgets {

// A box shadow with offset, blur and spread, like the ones around the play button: Qt Quick 6.4
// has none. The item covers the box that casts the shadow and draws outside it. The blurred
// picture is a cached texture that is redrawn only when the look or the box size changes; a
// new offset only moves it. It works with the software renderer too.
class BoxShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal offsetX READ offset_x WRITE set_offset_x NOTIFY lookChanged)
    Q_PROPERTY(qreal offsetY READ offset_y WRITE set_offset_y NOTIFY lookChanged)
    // The CSS blur radius: a Gaussian with half of it as standard deviation.
    Q_PROPERTY(qreal blur READ blur WRITE set_blur NOTIFY lookChanged)
    Q_PROPERTY(qreal spread READ spread WRITE set_spread NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY lookChanged)
    // The corner radius of the casting box.
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY lookChanged)

public:
    explicit BoxShadow(QQuickItem* parent = nullptr);

    qreal offset_x() const { return offset_.x(); }
    qreal offset_y() const { return offset_.y(); }
    qreal blur() const { return blur_; }
    qreal spread() const { return spread_; }
    QColor color() const { return color_; }
    qreal radius() const { return radius_; }
    void set_offset_x(qreal value);
    void set_offset_y(qreal value);
    void set_blur(qreal value);
    void set_spread(qreal value);
    void set_color(const QColor& value);
    void set_radius(qreal value);

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;

private:
    // Everything the cached picture depends on.
    struct Look {
        QSizeF box;
        qreal blur = 0;
        qreal spread = 0;
        qreal radius = 0;
        QRgb colour = 0;
        qreal pixel_ratio = 1;

        bool operator==(const Look&) const = default;
    };

    template <class T>
    void change(T& field, const T& value);
    Look look() const;
    // How far the blur reaches beyond the spread box, in logical pixels.
    qreal margin() const;
    QImage draw(const Look& look) const;

    QPointF offset_;
    qreal blur_ = 0;
    qreal spread_ = 0;
    QColor color_ = Qt::black;
    qreal radius_ = 0;
    std::optional<Look> drawn_;
};

}  // namespace tessovar::app::widgets
