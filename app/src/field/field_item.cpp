#include "app/src/field/field_item.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include "app/src/field/keystroke.hpp"
#include "app/src/widgets/fonts.hpp"
#include "app/src/widgets/palette.hpp"
#include "app/src/widgets/qt_values.hpp"
#include "platform/unicode.hpp"

namespace tessovar::app::field {

using widgets::qt_colour;
using widgets::qt_text;

namespace {

constexpr double kBorder = 1;
constexpr double kPaddingX = 12;
constexpr double kPaddingY = 9;
constexpr double kLineHeight = 20;
constexpr int kFontPixels = 14;
constexpr double kCaretWidth = 2;
// The field's border and selection band are the amber of the caret, faded.
constexpr std::uint8_t kBorderAlpha = 102;
constexpr std::uint8_t kSelectionAlpha = 64;

QColor faded(widgets::Colour colour, std::uint8_t alpha) {
    colour.alpha = alpha;
    return qt_colour(colour);
}

// Queries the input method asks again after the selection moves; a new text needs them all.
constexpr Qt::InputMethodQueries kSelectionQueries = Qt::ImCursorPosition | Qt::ImAnchorPosition |
                                                     Qt::ImCurrentSelection |
                                                     Qt::ImCursorRectangle | Qt::ImAnchorRectangle;

Change stronger(Change a, Change b) {
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

}  // namespace

FieldItem::FieldItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), font_(QString::fromLatin1(widgets::kMonoFamily)) {
    font_.setPixelSize(kFontPixels);
    setFlag(ItemAcceptsInputMethod, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(true);
    setCursor(Qt::IBeamCursor);
    setImplicitHeight(2 * kBorder + 2 * kPaddingY + kLineHeight);
}

QString FieldItem::text() const {
    return qt_text(model_.text());
}

void FieldItem::set_text(const QString& text) {
    Change change = model_.set_text(text.toStdString());
    // The old layout is gone even when nothing else changed.
    update();
    changed(change);
}

QString FieldItem::placeholder() const {
    return qt_text(model_.placeholder());
}

void FieldItem::set_placeholder(const QString& placeholder) {
    if (placeholder == this->placeholder()) {
        return;
    }
    model_.set_placeholder(placeholder.toStdString());
    update();
    emit placeholderTextChanged();
}

Bounds FieldItem::text_box() const {
    double inset = kBorder + kPaddingX;
    return {inset, kBorder + kPaddingY, std::max(0.0, width() - 2 * inset), kLineHeight};
}

void FieldItem::paint(QPainter* painter) {
    const QRectF box = boundingRect();
    painter->fillRect(box, qt_colour(widgets::palette::kFieldBackground));
    painter->setPen(QPen(faded(widgets::palette::kAmber, kBorderAlpha), kBorder));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
    // Overflow is hidden: a long text ends at the border.
    painter->setClipRect(box.adjusted(kBorder, kBorder, -kBorder, -kBorder));

    const bool placeholder_shown = model_.text().empty();
    const std::string& shown = placeholder_shown ? model_.placeholder() : model_.text();
    QTextLayout layout(qt_text(shown), font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        // An empty string still gets a line; this only guards the layout engine's contract.
        return;
    }
    // The glyphs sit in the middle of the 20 px line, as CSS line-height places them.
    line.setPosition(QPointF(0, (kLineHeight - line.height()) / 2));
    // The placeholder's positions mean nothing for edits, so only the text itself is shaped.
    std::optional<ShapedLine> shaped;
    if (!placeholder_shown) {
        shaped.emplace(
            shown, [&line](std::size_t units) { return line.cursorToX(static_cast<int>(units)); });
    }

    const Bounds text = text_box();
    const Range selection = model_.selection();
    // The selection lies within the text, so with the placeholder shown it is empty.
    if (shaped && !selection.empty()) {
        double start = shaped->x_for(selection.start);
        double end = shaped->x_for(selection.end);
        painter->fillRect(QRectF(text.x + start, text.y, end - start, text.height),
                          faded(widgets::palette::kAmber, kSelectionAlpha));
    }
    painter->setPen(qt_colour(placeholder_shown ? widgets::palette::kPlaceholderText
                                                : widgets::palette::kText));
    layout.draw(painter, QPointF(text.x, text.y));
    if (selection.empty() && hasActiveFocus()) {
        // With the placeholder shown the text is empty and the caret stands at its start.
        double x = shaped ? shaped->x_for(model_.caret()) : 0;
        painter->fillRect(QRectF(text.x + x, text.y, kCaretWidth, text.height),
                          qt_colour(widgets::palette::kAmber));
    }

    // Painting runs while the GUI thread waits, so the model may learn what was drawn.
    model_.remember_paint(std::move(shaped), text);
    if (hasActiveFocus()) {
        // The caret's place on screen is known only now; the input method hears it on the GUI
        // thread, where it lives.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (hasActiveFocus()) {
                    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle |
                                                           Qt::ImAnchorRectangle);
                }
            },
            Qt::QueuedConnection);
    }
}

QRectF FieldItem::caret_rectangle(std::size_t offset) const {
    std::size_t units = model_.to_utf16(offset);
    if (std::optional<Bounds> bounds = model_.bounds_for_range({units, units})) {
        return QRectF(bounds->x, bounds->y, kCaretWidth, bounds->height);
    }
    // Not painted since the last edit: the start of the line keeps the candidate window near.
    Bounds text = text_box();
    return QRectF(text.x, text.y, kCaretWidth, text.height);
}

QVariant FieldItem::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Qt's input methods keep the text being composed out of the surrounding text and put the
    // cursor where it starts; the model holds it inside the text.
    std::string committed = model_.text();
    std::size_t caret = model_.caret();
    std::size_t anchor = model_.anchor();
    if (const std::optional<Range>& composing = model_.composing()) {
        committed.erase(composing->start, composing->size());
        caret = anchor = composing->start;
    }
    auto units = [&committed](std::size_t offset) {
        return static_cast<int>(unicode::utf16_offset(committed, offset));
    };
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImReadOnly:
            return false;
        case Qt::ImFont:
            return font_;
        case Qt::ImCursorRectangle:
            return caret_rectangle(model_.caret());
        case Qt::ImAnchorRectangle:
            return caret_rectangle(model_.anchor());
        case Qt::ImCursorPosition:
        case Qt::ImAbsolutePosition:
            return units(caret);
        case Qt::ImAnchorPosition:
            return units(anchor);
        case Qt::ImSurroundingText:
            return qt_text(committed);
        case Qt::ImCurrentSelection: {
            std::size_t from = std::min(caret, anchor);
            return qt_text(
                std::string_view(committed).substr(from, std::max(caret, anchor) - from));
        }
        case Qt::ImTextBeforeCursor:
            return qt_text(std::string_view(committed).substr(0, caret));
        case Qt::ImTextAfterCursor:
            return qt_text(std::string_view(committed).substr(caret));
        case Qt::ImMaximumTextLength:
            return {};  // no limit
        default:
            return QQuickPaintedItem::inputMethodQuery(query);
    }
}

void FieldItem::inputMethodEvent(QInputMethodEvent* event) {
    Change change = Change::None;
    const bool replaces = event->replacementStart() != 0 || event->replacementLength() != 0;
    const QString& commit = event->commitString();
    const QString& preedit = event->preeditString();
    if (!commit.isEmpty() || replaces) {
        std::optional<Utf16Range> range;
        if (replaces) {
            // The replacement counts from the cursor as Qt sees it: where the old preedit began.
            if (model_.composing()) {
                change = model_.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
            }
            auto caret = static_cast<qsizetype>(model_.to_utf16(model_.caret()));
            auto start = std::max<qsizetype>(0, caret + event->replacementStart());
            range = Utf16Range{static_cast<std::size_t>(start),
                               static_cast<std::size_t>(start + event->replacementLength())};
        }
        // Without a range this replaces the preedit, or else the selection.
        change = stronger(change, model_.replace_text_in_range(range, commit.toStdString()));
    }

    std::optional<Utf16Range> preedit_cursor;
    std::optional<QInputMethodEvent::Attribute> selection;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor && attribute.start >= 0) {
            auto at = static_cast<std::size_t>(attribute.start);
            preedit_cursor = Utf16Range{at, at};
        } else if (attribute.type == QInputMethodEvent::Selection) {
            selection = attribute;
        }
    }
    if (!preedit.isEmpty() || model_.composing()) {
        // A new preedit replaces the old one; an empty one withdraws it.
        change = stronger(change, model_.replace_and_mark_text_in_range(
                                      std::nullopt, preedit.toStdString(), preedit_cursor));
    } else if (selection) {
        auto start = static_cast<std::size_t>(std::max(0, selection->start));
        auto end = static_cast<std::size_t>(std::max(0, selection->start + selection->length));
        change = stronger(change, model_.select_utf16(start, end));
    }
    changed(change);
    event->accept();
}

bool FieldItem::handles(const QKeyEvent& event) const {
    return action_for_key(keystroke(event)).has_value() || types_text(event);
}

bool FieldItem::event(QEvent* event) {
    // Window-wide shortcuts must not take the keys the field edits with.
    if (event->type() == QEvent::ShortcutOverride && handles(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QQuickPaintedItem::event(event);
}

void FieldItem::keyPressEvent(QKeyEvent* event) {
    if (std::optional<Action> action = action_for_key(keystroke(*event))) {
        changed(model_.apply(*action, clipboard_));
        event->accept();
    } else if (types_text(*event)) {
        // Without a composing input method, typed characters come as plain key presses.
        changed(model_.replace_text_in_range(std::nullopt, event->text().toStdString()));
        event->accept();
    } else {
        // Enter, Escape and the rest belong to the enclosing key context.
        event->ignore();
    }
}

void FieldItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (model_.composing()) {
        // The input method finishes its text before the caret moves away from it.
        QGuiApplication::inputMethod()->commit();
    }
    forceActiveFocus(Qt::MouseFocusReason);
    changed(model_.press(event->position().x(), event->modifiers().testFlag(Qt::ShiftModifier)));
    event->accept();
}

void FieldItem::mouseMoveEvent(QMouseEvent* event) {
    changed(model_.drag_to(event->position().x()));
    event->accept();
}

void FieldItem::mouseReleaseEvent(QMouseEvent* event) {
    // The item keeps the mouse grab from the press, so a release outside it arrives here too.
    if (event->button() == Qt::LeftButton) {
        model_.release();
    }
    event->accept();
}

void FieldItem::mouseUngrabEvent() {
    model_.release();
}

void FieldItem::focusInEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusInEvent(event);
    update();
}

void FieldItem::focusOutEvent(QFocusEvent* event) {
    QQuickPaintedItem::focusOutEvent(event);
    // Whatever the input method left unfinished stays as plain text.
    model_.unmark();
    update();
}

void FieldItem::changed(Change change) {
    if (change == Change::None) {
        return;
    }
    update();
    if (change == Change::Text) {
        emit textChanged();
    }
    if (hasActiveFocus()) {
        QGuiApplication::inputMethod()->update(change == Change::Text ? Qt::ImQueryInput
                                                                      : kSelectionQueries);
    }
}

}  // namespace tessovar::app::field
