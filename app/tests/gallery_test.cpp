// The building blocks drawn for real: a gallery window with every block in its states, rendered
// offscreen at the window's scale and saved as a screenshot for review.
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "tests/support/quick_items.hpp"

#include "app/src/widgets/builtin_assets.hpp"
#include "app/src/widgets/fonts.hpp"
#include "app/src/widgets/version_look.hpp"
#include "app/src/widgets/widgets.hpp"

using namespace tessovar;
using library::Channel;

namespace {

using testing::find_item;

// Builds three `version_look` values in stable, beta, dev order for the QML `versions` property.
// The rows `version-0` to `version-2` follow this order. The stable entry carries five notes so
// the test can check that only three are shown, and the dev entry has no commit.
QVariantList gallery_versions() {
    library::Version stable{.id = "1.4.2",
                            .channel = Channel::Stable,
                            .date = "2025-03-01",
                            .commit = "a1b2c3d",
                            .title = "Тёплые ночи"};
    stable.notes = {"Костры греют и отгоняют ночных тварей", "Новая кирка копает вдвое быстрее",
                    "Яблоки снова растут на деревьях", "Слитки золота переплавляются в блоки",
                    "Исправлены мелкие ошибки"};
    library::Version beta{.id = "1.5.0-beta+7",
                          .channel = Channel::Beta,
                          .date = "2025-04-02",
                          .commit = "7",
                          .title = "Снежные пики"};
    library::Version dev{.id = "1.6.0-dev",
                         .channel = Channel::Dev,
                         .date = "2025-05-03",
                         .title = "Песчаные берега"};
    QVariantList looks;
    for (const library::Version* version : {&stable, &beta, &dev}) {
        looks.append(QVariant::fromValue(app::widgets::version_look(*version)));
    }
    return looks;
}

// The colour at a logical point of a window grabbed at the given scale.
QColor pixel(const QImage& image, qreal ratio, QPointF logical) {
    // The logical point is scaled by the window's pixel ratio and rounded to the nearest device
    // pixel before sampling.
    return image.pixelColor((logical * ratio).toPoint());
}

}  // namespace

// The slots run in declaration order and share one engine and window, so state left by one slot,
// such as mouse position or item properties, is what the next slot starts from.
class GalleryTest : public QObject {
    Q_OBJECT

    QQmlApplicationEngine* engine_ = nullptr;
    QQuickWindow* window_ = nullptr;
    // Everything QML complains about while the gallery lives; none is expected.
    QStringList problems_;

    // Finds a named item anywhere under the window's content item.
    QQuickItem* item(const char* name) { return find_item(window_->contentItem(), name); }
    // Searches only inside `parent`, which tells apart items that share a name across blocks. A
    // missing parent gives nullptr, so the caller's check fails instead of crashing.
    QQuickItem* item(const char* parent, const char* name) {
        QQuickItem* outer = item(parent);
        return outer ? find_item(outer, name) : nullptr;
    }
    // A missing item reads as an empty string, so the comparison fails instead of dereferencing
    // null.
    QString text_of(QQuickItem* item) {
        return item ? item->property("text").toString() : QString();
    }
    // Picks "@2" for any ratio above 1. The same suffix appears in the image URLs and in the
    // screenshot file name.
    QString scale_suffix() const {
        return window_->devicePixelRatio() > 1.0 ? QStringLiteral("@2") : QStringLiteral("@1");
    }

private slots:
    void initTestCase() {
        // Fonts are registered and made the default before the engine exists, so QML text is laid
        // out with them from the first frame.
        auto fonts = app::widgets::register_fonts(app::widgets::builtin_fonts());
        QVERIFY(fonts);
        QGuiApplication::setFont(app::widgets::default_font());
        engine_ = new QQmlApplicationEngine(this);
        app::widgets::install(*engine_, app::widgets::builtin_assets());
        // Initial properties only reach root objects created after they are set, so this must come
        // before `load`.
        engine_->setInitialProperties({{"versions", gallery_versions()}});
        // Connected before `load` so warnings raised while loading are collected too.
        connect(engine_, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& list) {
            for (const QQmlError& error : list) {
                problems_ << error.toString();
            }
        });
        engine_->load(QUrl::fromLocalFile(QStringLiteral(TESSOVAR_GALLERY_QML)));
        QVERIFY2(!engine_->rootObjects().isEmpty(), qPrintable(problems_.join('\n')));
        // The gallery's first root object must be a window; a null cast fails the check below.
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        // A warning during loading or the first expose fails the whole run here.
        QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join('\n')));
    }

    void picturesFollowTheWindowScale() {
        const char* icons[] = {"cube_grass", "cube_gold", "cube_bench"};
        for (int i = 0; i < 3; ++i) {
            QByteArray row = "version-" + QByteArray::number(i);
            QQuickItem* icon = item(row.constData(), "channel-icon");
            QVERIFY(icon);
            QCOMPARE(icon->property("source").toUrl().toString(),
                     QStringLiteral("image://tex/%1%2")
                         .arg(QString::fromLatin1(icons[i]), scale_suffix()));
            // The store had the picture: it loaded, at its stored size.
            QTRY_COMPARE(icon->property("status").toInt(), 1);  // Image.Ready
            QSize stored = icon->property("sourceSize").toSize();
            QCOMPARE(stored, window_->devicePixelRatio() > 1.0 ? QSize(64, 64) : QSize(32, 32));
            QCOMPARE(icon->size(), QSizeF(26, 26));
        }
    }

    void versionTextsComeFromTheRules() {
        QCOMPARE(text_of(item("version-0", "number")), QStringLiteral("1.4.2"));
        // "1.5.0-beta+7" shows only as "1.5.0", so everything from the hyphen on is left out of
        // the number.
        QCOMPARE(text_of(item("version-1", "number")), QStringLiteral("1.5.0"));
        QCOMPARE(text_of(item("version-2", "number")), QStringLiteral("1.6.0"));
        QCOMPARE(text_of(item("version-0", "trailing")), QStringLiteral("выбрана"));
        QCOMPARE(text_of(item("version-card", "card-title")), QStringLiteral("Тёплые ночи"));
        QCOMPARE(text_of(item("version-card", "meta")),
                 QStringLiteral("1.4.2 · stable · 2025-03-01 · a1b2c3d"));

        // Five notes, three shown, with the torch, the pick and the apple.
        const char* bullets[] = {"item_torch", "item_pick", "item_apple"};
        for (int i = 0; i < 3; ++i) {
            QByteArray note = "note-" + QByteArray::number(i);
            QQuickItem* icon = item(note.constData(), "note-icon");
            QVERIFY(icon);
            QCOMPARE(icon->property("source").toUrl().toString(),
                     QStringLiteral("image://tex/%1%2")
                         .arg(QString::fromLatin1(bullets[i]), scale_suffix()));
            QCOMPARE(icon->size(), QSizeF(20, 20));
            QCOMPARE(item(note.constData(), "note-text")->property("maximumLineCount").toInt(), 2);
        }
        // Only three of the five notes are built, so no `note-3` exists.
        QVERIFY(!item("note-3"));
    }

    void progressFillsAreHeldInsideTheirTracks() {
        const qreal drawn[] = {0.0, 0.4, 1.0};
        for (int i = 0; i < 3; ++i) {
            QByteArray name = "progress-" + QByteArray::number(i);
            QQuickItem* fill = item(name.constData(), "progress-fill");
            QVERIFY(fill);
            // The expected widths are 240 times the drawn fraction: 0, 96 and 240.
            QCOMPARE(fill->width(), 240 * drawn[i]);
            QCOMPARE(fill->height(), 4.0);
        }
    }

    void noticeBordersAreTheAccentAtFortyPercent() {
        for (const char* name : {"notice-success", "notice-error", "notice-attention"}) {
            QQuickItem* bar = item(name);
            QVERIFY(bar);
            QColor accent = bar->property("accent").value<QColor>();
            QColor border =
                bar->property("border").value<QObject*>()->property("color").value<QColor>();
            QCOMPARE(border.rgb(), accent.rgb());
            // 40 % of 255 rounds to 102. The RGB check above and this alpha check together mean
            // the border is the accent at that opacity.
            QCOMPARE(border.alpha(), 102);
            QVERIFY(bar->width() <= 760);
        }
        // The long text is cut inside the 760 px bar, which neither widens nor grows a line.
        QCOMPARE(item("notice-attention")->width(), 760.0);
        QVERIFY(item("notice-attention")->property("cut").toBool());
        QCOMPARE(item("notice-attention")->height(), item("notice-success")->height());
    }

    void buttonsPointWithTheHand() {
        for (const char* name : {"play-idle", "primary", "secondary"}) {
            QQuickItem* button = item(name);
            QVERIFY(button);
            // The item under the button's centre is the one whose cursor the pointer shows, so
            // that is the one checked.
            QQuickItem* under = button->childAt(button->width() / 2, button->height() / 2);
            QVERIFY(under);
            QCOMPARE(under->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    void busyFillRestartsWithANewLaunch() {
        QQuickItem* busy = item("play-busy");
        QVERIFY(busy);
        QVERIFY(!item("play-idle", "fill-0"));
        // Fill items are named after the launch count, so a new count can be told apart from the
        // old fill.
        QQuickItem* first = find_item(busy, "fill-1");
        QVERIFY(first);
        QCOMPARE(first->height(), 64.0);
        // The fill runs...
        QTRY_VERIFY(first->width() > 100);
        // A guarded pointer, because the old fill may be destroyed when the count changes and a
        // raw pointer would dangle.
        QPointer<QQuickItem> old(first);

        busy->setProperty("launchCount", 2);
        // ...and a new launch count brings a new fill that starts from nothing.
        QQuickItem* second = find_item(busy, "fill-2");
        QVERIFY(second);
        QCOMPARE(second->width(), 0.0);
        // The old fill is accepted as gone whether it is deleted, hidden or unparented.
        QTRY_VERIFY(!old || !old->isVisible() || old->parentItem() == nullptr);
        QVERIFY(!find_item(busy, "fill-1"));
        QTRY_VERIFY(second->width() > 0);

        // Clearing `busy` removes the fill at once.
        busy->setProperty("busy", false);
        QVERIFY(!find_item(busy, "fill-2"));
        // Restores busy with count 1 so later slots, including the screenshot, see the block in
        // its original state.
        busy->setProperty("busy", true);
        busy->setProperty("launchCount", 1);
    }

    void pressedPlaySinksOntoItsEdgeButBusyPlayHasNoLook() {
        QQuickItem* idle = item("play-idle");
        QPoint centre = idle->mapToScene({idle->width() / 2, idle->height() / 2}).toPoint();
        QTest::mouseMove(window_, centre);
        // Hovering raises the glow blur to 80; QTRY waits out any animation.
        QTRY_COMPARE(find_item(idle, "glow")->property("blur").toReal(), 80.0);
        QTest::mousePress(window_, Qt::LeftButton, {}, centre);
        // While pressed, the face drops by 6 and the edge shrinks from 8 to 2, so the face sinks
        // onto its edge. The blur falls back to 50 even though the pointer is still over the
        // button.
        QCOMPARE(find_item(idle, "face")->y(), 6.0);
        QCOMPARE(find_item(idle, "edge")->property("offsetY").toReal(), 2.0);
        QCOMPARE(find_item(idle, "glow")->property("blur").toReal(), 50.0);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, centre);
        QCOMPARE(find_item(idle, "face")->y(), 0.0);
        QCOMPARE(find_item(idle, "edge")->property("offsetY").toReal(), 8.0);

        QQuickItem* busy = item("play-busy");
        centre = busy->mapToScene({busy->width() / 2, busy->height() / 2}).toPoint();
        QTest::mouseMove(window_, centre);
        QTest::mousePress(window_, Qt::LeftButton, {}, centre);
        // A press on the busy button leaves the face where it was and the blur at 50.
        QCOMPARE(find_item(busy, "face")->y(), 0.0);
        QCOMPARE(find_item(busy, "glow")->property("blur").toReal(), 50.0);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, centre);
    }

    void screenshotShowsEveryBlock() {
        // Hover the middle play button so the gallery shows its wider glow.
        QQuickItem* hover = item("play-hover");
        QPointF centre = hover->mapToScene({hover->width() / 2, hover->height() / 2});
        QTest::mouseMove(window_, centre.toPoint());
        QTRY_COMPARE(find_item(hover, "glow")->property("blur").toReal(), 80.0);
        // Hovering the middle button leaves the idle button at its normal blur of 50.
        QCOMPARE(find_item(item("play-idle"), "glow")->property("blur").toReal(), 50.0);

        // The grab is in device pixels, hence the size check against 1120 × 800 logical px times
        // the ratio.
        QImage shot = window_->grabWindow();
        qreal ratio = window_->devicePixelRatio();
        QCOMPARE(shot.size(), QSize(1120, 800) * ratio);
        QDir().mkpath(QStringLiteral(TESSOVAR_SCREENSHOTS));
        QString file = QStringLiteral(TESSOVAR_SCREENSHOTS "/gallery%1.png").arg(scale_suffix());
        QVERIFY(shot.save(file));

        // The shadows are drawn: below the idle button its dark bottom edge, beside it the
        // orange glow over the dark background.
        QQuickItem* idle = item("play-idle");
        QPointF corner = idle->mapToScene({0, 0});
        // 16, 32 falls on the button's face, which must read strongly red with little blue.
        QColor inside = pixel(shot, ratio, corner + QPointF(16, 32));
        QVERIFY2(inside.red() > 200 && inside.blue() < 120, qPrintable(inside.name()));
        // 64 + 6 is 6 px below the button's 64 px height, where the dark edge shadow must be
        // almost black in red and green.
        QColor edge = pixel(shot, ratio, corner + QPointF(130, 64 + 6));
        QVERIFY2(edge.red() < 60 && edge.green() < 30, qPrintable(edge.name()));
        // 12 px left of the button, outside it, the glow must lift red more than 15 above the
        // background's red.
        QColor glow = pixel(shot, ratio, corner + QPointF(-12, 32));
        QColor background(0x0B, 0x0D, 0x1E);
        QVERIFY2(glow.red() > background.red() + 15, qPrintable(glow.name()));
        // The glow must fade with distance: 55 px out it is less red than at 12 px.
        QColor far = pixel(shot, ratio, corner + QPointF(-55, 32));
        QVERIFY2(far.red() < glow.red(), qPrintable(far.name()));

        // The card header's dot glows in its own colour.
        QQuickItem* dot = item("header-dot", "dot");
        QPointF dot_corner = dot->mapToScene({0, 0});
        // Just outside the header dot, the halo's green outweighing its blue shows a tint in the
        // dot's colour rather than a neutral shadow.
        QColor halo = pixel(shot, ratio, dot_corner + QPointF(-3, 5));
        QVERIFY2(halo.green() > halo.blue(), qPrintable(halo.name()));
    }

    void cleanupTestCase() {
        // Catches warnings raised by any slot, not only those during loading.
        QVERIFY2(problems_.isEmpty(), qPrintable(problems_.join('\n')));
        delete engine_;
        engine_ = nullptr;
    }
};

// Provides `main`, which creates the application object the engine and window need before running
// the slots.
QTEST_MAIN(GalleryTest)
#include "gallery_test.moc"
