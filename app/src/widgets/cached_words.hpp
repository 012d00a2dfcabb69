#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QQuickItem>

namespace tessovar::app::widgets {

// A line of large words over a copy of itself in another colour, moved by `shadowOffset`, as two
// Text items would draw them (the logo). Words above 64 px are no glyph pictures to the raster
// engine: it asks FreeType for their outlines and fills them anew every time anything under them
// repaints, which the night scene does a dozen times a second. With the software renderer this
// item draws the same glyphs once, into a picture that keeps their place between device pixels,
// and then only blits it. Other renderers keep their glyphs as pictures anyway: there the Text
// items show and this item is hidden (GraphicsInfo tells the screen which renderer draws).
class CachedWords : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE set_text NOTIFY lookChanged)
    Q_PROPERTY(QFont font READ font WRITE set_font NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY lookChanged)
    Q_PROPERTY(QColor shadowColor READ shadow_color WRITE set_shadow_color NOTIFY lookChanged)
    Q_PROPERTY(qreal shadowOffset READ shadow_offset WRITE set_shadow_offset NOTIFY lookChanged)

public:
    explicit CachedWords(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    QFont font() const { return font_; }
    QColor color() const { return color_; }
    QColor shadow_color() const { return shadow_color_; }
    qreal shadow_offset() const { return shadow_offset_; }
    void set_text(const QString& value);
    void set_font(const QFont& value);
    void set_color(const QColor& value);
    void set_shadow_color(const QColor& value);
    void set_shadow_offset(qreal value);

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    template <class T>
    void change(T& field, const T& value);
    // The words' glyphs where a Text item at this item's top-left corner puts them.
    QList<QGlyphRun> glyph_runs() const;

    QString text_;
    QFont font_;
    QColor color_ = Qt::white;
    QColor shadow_color_ = Qt::transparent;
    qreal shadow_offset_ = 0;
};

}  // namespace tessovar::app::widgets
