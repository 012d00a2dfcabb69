// The text field item in a real window: key presses, clicks, focus and input-method events as
// the window delivers them, and what the software renderer drew.
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <memory>

#include "app/src/field/field_item.hpp"
#include "app/src/widgets/builtin_assets.hpp"
#include "app/src/widgets/fonts.hpp"
#include "app/src/widgets/widgets.hpp"
#include "tests/support/quick_items.hpp"

using namespace tessovar::app;
using field::FieldItem;
using field::Range;

namespace {

// The caret colour as it appears in grabbed pixels. It is compared exactly, so the sampled pixel
// must lie inside the caret's solid stroke.
const QColor kAmber(0xFF, 0xC3, 0x5A);

}  // namespace

// All slots share one window loaded from TESSOVAR_FIELD_QML. Text, focus, selection and clipboard
// carry over from one slot to the next, so each slot first sets the focus and text it relies on.
class FieldItemTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    // Non-owning pointers into the window's item tree, valid while window_ lives.
    FieldItem* field_ = nullptr;
    FieldItem* empty_ = nullptr;

    // The x of the caret stop before byte `offset` in the field's last paint, in its coordinates.
    static double stop_x(FieldItem* field, std::size_t offset) {
        // Reads the layout of the last paint, so a paint must come before it. With no laid-out
        // line the stop sits at the bounds' left edge.
        const auto& model = field->model();
        return model.last_bounds()->x + (model.last_line() ? model.last_line()->x_for(offset) : 0);
    }
    // The window's pixel just right of that stop, in the middle of the line.
    static QPoint stop(FieldItem* field, std::size_t offset) {
        QPointF at = field->mapToScene(QPointF(stop_x(field, offset), field->height() / 2));
        // floor(x + 1) samples the pixel one to the right of the stop, inside a caret drawn from
        // there. y is truncated at the line's middle.
        return QPoint(static_cast<int>(std::floor(at.x() + 1)), static_cast<int>(at.y()));
    }
    FieldItem* find_field(const char* name) const {
        // qobject_cast yields null for a missing item or one of another type; initTestCase checks
        // both fields.
        return qobject_cast<FieldItem*>(tessovar::testing::find_item(window_->contentItem(), name));
    }
    // Paints the window now, so the fields' last paint matches their state.
    QImage paint() { return window_->grabWindow(); }
    QList<int> bubbled() const {
        QList<int> keys;
        // Reads the window's bubbled property as a list of key codes.
        for (const QVariant& key : window_->property("bubbled").toList()) {
            // The modifier keys themselves go on too, but say nothing here.
            if (!QList<int>{Qt::Key_Shift, Qt::Key_Control}.contains(key.toInt())) {
                keys << key.toInt();
            }
        }
        return keys;
    }
    void send_to_focus(QEvent* event) {
        // Input-method events go straight to the focus object rather than through the window, so
        // the field must hold focus first.
        QVERIFY(window_->focusObject() == field_);
        QCoreApplication::sendEvent(window_->focusObject(), event);
    }
    QVariant query(Qt::InputMethodQuery what) {
        // Queries the focus object the way an input method does and returns the answer for that
        // one query.
        QInputMethodQueryEvent event(what);
        QCoreApplication::sendEvent(window_->focusObject(), &event);
        return event.value(what);
    }
    void save(const QImage& image, QPointF top_left, const char* name) {
        QDir().mkpath(QStringLiteral(TESSOVAR_SCREENSHOTS));
        // The field is 440 × 40. The crop adds 20 px on each side and 16 px above and below: 480 ×
        // 72.
        QRect area = QRectF(top_left - QPointF(20, 16), QSizeF(480, 72)).toRect();
        QString path =
            QStringLiteral(TESSOVAR_SCREENSHOTS "/%1.png").arg(QString::fromLatin1(name));
        QVERIFY(image.copy(area).save(path));
    }

private slots:
    void initTestCase() {
        // Fonts and widget assets go in before the component is created, so the field's first
        // layout already uses them. The PT Mono check below confirms this.
        auto fonts = widgets::register_fonts(widgets::builtin_fonts());
        QVERIFY2(fonts, qPrintable(fonts ? QString() : fonts.error()));
        engine_ = std::make_unique<QQmlEngine>();
        widgets::install(*engine_, widgets::builtin_assets());
        QQmlComponent component(engine_.get());
        component.loadUrl(QUrl::fromLocalFile(QStringLiteral(TESSOVAR_FIELD_QML)));
        // Null if the QML root is not a QQuickWindow; the component's error text then explains the
        // failure.
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window_, qPrintable(component.errorString()));
        field_ = find_field("field");
        empty_ = find_field("empty");
        QVERIFY(field_ && empty_);
        window_->show();
        window_->requestActivate();
        // Key clicks reach the focus item only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QCOMPARE(field_->height(), 40.0);
        QCOMPARE(field_->width(), 440.0);
        QCOMPARE(field_->cursor().shape(), Qt::IBeamCursor);
        // The line is PT Mono itself, not a stand-in.
        QFontInfo font(field_->inputMethodQuery(Qt::ImFont).value<QFont>());
        QCOMPARE(font.family(), QStringLiteral("PT Mono"));
        QCOMPARE(font.pixelSize(), 14);
    }

    void keysEditAndTheRestBubble() {
        field_->forceActiveFocus();
        field_->set_text(QStringLiteral("añb"));
        // Offsets are UTF-8 bytes: ñ takes two, so "añb" spans 0 to 4. set_text selects
        // everything.
        QCOMPARE(field_->model().selection(), (Range{0, 4}));
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));

        struct Press {
            int key;
            Qt::KeyboardModifiers modifiers;
            const char* text;
            Range selection;
            const char* clipboard;
        };
        // Each row gives a key and its modifiers, then the text, selection and clipboard expected
        // after it. Shift+Left steps over both bytes of ñ. Ctrl+C on an empty selection keeps the
        // clipboard. Paste at 2 leaves the caret at 4.
        const Press presses[] = {
            {Qt::Key_Right, {}, "añb", {4, 4}, "keep"},
            {Qt::Key_Left, {}, "añb", {3, 3}, "keep"},
            {Qt::Key_Left, Qt::ShiftModifier, "añb", {1, 3}, "keep"},
            {Qt::Key_C, Qt::ControlModifier, "añb", {1, 3}, "ñ"},
            {Qt::Key_Delete, {}, "ab", {1, 1}, "ñ"},
            {Qt::Key_C, Qt::ControlModifier, "ab", {1, 1}, "ñ"},
            {Qt::Key_Home, {}, "ab", {0, 0}, "ñ"},
            {Qt::Key_Right, Qt::ShiftModifier, "ab", {0, 1}, "ñ"},
            {Qt::Key_End, {}, "ab", {2, 2}, "ñ"},
            {Qt::Key_V, Qt::ControlModifier, "abñ", {4, 4}, "ñ"},
            {Qt::Key_A, Qt::ControlModifier, "abñ", {0, 4}, "ñ"},
            {Qt::Key_X, Qt::ControlModifier, "", {0, 0}, "abñ"},
            {Qt::Key_Backspace, {}, "", {0, 0}, "abñ"},
            {Qt::Key_Z, {}, "z", {1, 1}, "abñ"},
            {Qt::Key_Return, {}, "z", {1, 1}, "abñ"},
            {Qt::Key_Escape, {}, "z", {1, 1}, "abñ"},
            {Qt::Key_Up, {}, "z", {1, 1}, "abñ"},
        };
        for (const Press& press : presses) {
            QTest::keyClick(window_.get(), static_cast<Qt::Key>(press.key), press.modifiers);
            // Labels a failure with the key and modifiers of the step that broke.
            const QString step =
                QStringLiteral("key %1, modifiers %2").arg(press.key).arg(press.modifiers.toInt());
            QVERIFY2(field_->text() == QString::fromUtf8(press.text), qPrintable(step));
            QVERIFY2(field_->model().selection() == press.selection, qPrintable(step));
            QVERIFY2(QGuiApplication::clipboard()->text() == QString::fromUtf8(press.clipboard),
                     qPrintable(step));
        }
        // Only the keys the field does not bind reached the enclosing context.
        QCOMPARE(bubbled(), (QList<int>{Qt::Key_Return, Qt::Key_Escape, Qt::Key_Up}));
    }

    void clicksPlaceAndExtendTheCaret() {
        // Focus starts on the other field, so the first click must also move focus.
        empty_->forceActiveFocus();
        field_->set_text(QStringLiteral("https://updates.tessovar.ru/feed"));
        // Paints so that stop() measures the new text.
        paint();
        // Length in bytes; this text is ASCII, so one byte per character.
        const std::size_t length = field_->model().text().size();

        // A click far right of the text, past its end, puts the caret at the end and focuses.
        QPoint far_right = field_->mapToScene(QPointF(field_->width() - 4, 20)).toPoint();
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, far_right);
        QVERIFY(field_->hasActiveFocus());
        QCOMPARE(field_->model().selection(), (Range{length, length}));

        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, stop(field_, 8));
        QCOMPARE(field_->model().selection(), (Range{8, 8}));
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::ShiftModifier, stop(field_, 15));
        QCOMPARE(field_->model().selection(), (Range{8, 15}));
        // An anchor at 8 with the caret at 15 runs forward. A shift-click at 2 keeps the anchor
        // and reverses the selection.
        QVERIFY(!field_->model().reversed());
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::ShiftModifier, stop(field_, 2));
        QCOMPARE(field_->model().selection(), (Range{2, 8}));
        QVERIFY(field_->model().reversed());

        // A drag selects as it goes, also past the field, and ends with a release out there.
        QTest::mousePress(window_.get(), Qt::LeftButton, {}, stop(field_, 3));
        QVERIFY(field_->model().dragging());
        QTest::mouseMove(window_.get(), stop(field_, 6));
        QCOMPARE(field_->model().selection(), (Range{3, 6}));
        // A point past the field. Moving there while dragging selects up to the text's end.
        const QPoint outside(500, 160);
        QVERIFY(!field_->contains(field_->mapFromScene(outside)));
        QTest::mouseMove(window_.get(), outside);
        QCOMPARE(field_->model().selection(), (Range{3, length}));
        QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, outside);
        QVERIFY(!field_->model().dragging());
        // After the release, moving the pointer no longer changes the selection.
        QTest::mouseMove(window_.get(), stop(field_, 10));
        QCOMPARE(field_->model().selection(), (Range{3, length}));
    }

    void theCaretShowsOnlyWithFocus() {
        field_->forceActiveFocus();
        QTest::keyClick(window_.get(), Qt::Key_End);
        QImage focused = paint();
        // Taken before focus moves; field_'s text is unchanged, so the same pixel serves for the
        // unfocused image.
        QPoint caret = stop(field_, field_->model().caret());
        QCOMPARE(focused.pixelColor(caret), kAmber);

        // The empty field takes the focus: its caret stands at 0 over the placeholder.
        QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                          empty_->mapToScene(QPointF(300, 20)).toPoint());
        QVERIFY(empty_->hasActiveFocus());
        QCOMPARE(empty_->model().selection(), (Range{0, 0}));
        QImage unfocused = paint();
        QVERIFY(unfocused.pixelColor(caret) != kAmber);
        QCOMPARE(unfocused.pixelColor(stop(empty_, 0)), kAmber);
    }

    void inputMethodComposesAndCommits() {
        field_->forceActiveFocus();
        field_->set_text(QStringLiteral("ab"));
        // End, then Left, puts the caret at 1, between a and b.
        QTest::keyClick(window_.get(), Qt::Key_End);
        QTest::keyClick(window_.get(), Qt::Key_Left);

        QInputMethodEvent one(QStringLiteral("n"), {{QInputMethodEvent::Cursor, 1, 1}});
        send_to_focus(&one);
        // Each preedit replaces the previous one at the caret, so "ni" shows as bytes 1 to 3
        // without being committed.
        QInputMethodEvent two(QStringLiteral("ni"), {{QInputMethodEvent::Cursor, 2, 1}});
        send_to_focus(&two);
        QCOMPARE(field_->text(), QStringLiteral("anib"));
        QCOMPARE(field_->model().composing(), (Range{1, 3}));
        // Qt's input methods see the text without what they are composing.
        QCOMPARE(query(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
        QCOMPARE(query(Qt::ImCursorPosition).toInt(), 1);

        QInputMethodEvent final_character;
        // The commit replaces the preedit.
        final_character.setCommitString(QStringLiteral("に"));
        send_to_focus(&final_character);
        QCOMPARE(field_->text(), QStringLiteral("aにb"));
        QVERIFY(!field_->model().composing());
        QCOMPARE(query(Qt::ImSurroundingText).toString(), QStringLiteral("aにb"));
        // In UTF-16, a plus に is 2 units. In UTF-8 the caret is at byte 4, since に takes three
        // bytes, which is why stop_x below uses 4.
        QCOMPARE(query(Qt::ImCursorPosition).toInt(), 2);

        // The cursor rectangle is the caret of the last paint.
        paint();
        QRectF rectangle = query(Qt::ImCursorRectangle).toRectF();
        QCOMPARE(rectangle.left(), stop_x(field_, 4));
        // A 20 px line with 10 px above and below fills the 40 px field.
        QCOMPARE(rectangle.top(), 10.0);
        QCOMPARE(rectangle.height(), 20.0);

        // Offsets are UTF-16 units: the cat outside the BMP counts two.
        field_->set_text(QStringLiteral("\U0001F431x"));
        QInputMethodEvent select({}, {{QInputMethodEvent::Selection, 0, 2}});
        send_to_focus(&select);
        // UTF-16 units 0 to 2 are the cat, which is bytes 0 to 4 in UTF-8.
        QCOMPARE(field_->model().selection(), (Range{0, 4}));
        QCOMPARE(query(Qt::ImCurrentSelection).toString(), QStringLiteral("\U0001F431"));
        QCOMPARE(query(Qt::ImAnchorPosition).toInt(), 0);
        QCOMPARE(query(Qt::ImCursorPosition).toInt(), 2);
        QInputMethodEvent replace;
        replace.setCommitString(QStringLiteral("y"), 0, 1);  // the "x" right after the cursor
        send_to_focus(&replace);
        QCOMPARE(field_->text(), QStringLiteral("\U0001F431y"));
    }

    void screenshots() {
        field_->forceActiveFocus();
        field_->set_text(QStringLiteral("https://updates.tessovar.ru/feed"));
        QTest::keyClick(window_.get(), Qt::Key_Home);
        // The URL is ASCII, so 8 Rights and 7 Shift+Rights select bytes 8 to 15.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(window_.get(), Qt::Key_Right);
        }
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(window_.get(), Qt::Key_Right, Qt::ShiftModifier);
        }
        QCOMPARE(field_->model().selection(), (Range{8, 15}));
        save(paint(), field_->mapToScene(QPointF(0, 0)), "field-selection");

        empty_->forceActiveFocus();
        // With the focus on the empty field, the shot shows the placeholder with the caret at 0.
        save(paint(), empty_->mapToScene(QPointF(0, 0)), "field-placeholder");
    }
};

// Slots run in declaration order, which the shared window state depends on.
QTEST_MAIN(FieldItemTest)
#include "field_item_test.moc"
