#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QQuickPaintedItem>
#include <QString>

#include "app/src/field/field_model.hpp"
#include "app/src/field/system_clipboard.hpp"

namespace tessovar::app::field {

// The single-line text field as a Qt Quick item (QML type Field): a bordered box with one line
// of PT Mono, the selection band and, while focused, the caret. Keys bound in the "Field"
// context, mouse selection and the input method edit its FieldModel; other keys are ignored,
// so they go on to the enclosing items. Give it the width of its parent; its height is 40.
class FieldItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Field)
    // Writing the text selects all of it, as set_text does.
    Q_PROPERTY(QString text READ text WRITE set_text NOTIFY textChanged)
    Q_PROPERTY(QString placeholderText READ placeholder WRITE set_placeholder NOTIFY
                   placeholderTextChanged)

public:
    explicit FieldItem(QQuickItem* parent = nullptr);

    QString text() const;
    void set_text(const QString& text);
    QString placeholder() const;
    void set_placeholder(const QString& placeholder);

    const FieldModel& model() const { return model_; }

    void paint(QPainter* painter) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void textChanged();
    void placeholderTextChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Where the text line sits: inside the 1 px border and the 12 px / 9 px inner spacing.
    Bounds text_box() const;
    // Redraws after a change and tells the input method what it has to follow.
    void changed(Change change);
    // The key press's binding or typed text, if the field handles it.
    bool handles(const QKeyEvent& event) const;
    // A caret rectangle for the input method, in the item's coordinates.
    QRectF caret_rectangle(std::size_t offset) const;

    FieldModel model_{"", ""};
    SystemClipboard clipboard_;
    QFont font_;
};

}  // namespace tessovar::app::field
