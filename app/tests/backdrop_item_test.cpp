// The night scene drawn for real in an offscreen window: chosen moments are rendered, checked at
// a few telling pixels and saved as screenshots for review.
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

#include "app/src/backdrop/backdrop.hpp"
#include "app/src/backdrop/backdrop_item.hpp"
#include "app/src/backdrop/scene_frame.hpp"
#include "app/src/backdrop/scene_layout.hpp"
#include "app/src/widgets/builtin_assets.hpp"
#include "app/src/widgets/widgets.hpp"
#include "tests/support/quick_items.hpp"

using namespace tessovar::app;
using namespace tessovar::app::backdrop;

namespace {

constexpr auto kScene = R"(
import QtQuick
import QtQuick.Window
import Tessovar.Widgets

Window {
    width: 1120
    height: 700
    color: "black"
    Backdrop {
        objectName: "backdrop"
        anchors.fill: parent
        running: false
    }
}
)";

// A colour as straight (not premultiplied) channels in [0, 1].
struct Paint {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

Paint paint_of(Colour colour) {
    return {colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

// `top` drawn over an opaque `bottom`.
Paint over(Paint top, Paint bottom) {
    auto mix = [&](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue), 1};
}

// The sky's colour at logical height `y`.
Paint sky_at(double y) {
    double t = y / kSceneHeight;
    Paint top = paint_of(kSkyTop);
    Paint bottom = paint_of(kSkyBottom);
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue), 1};
}

// The lower shade's colour at logical height `y`.
Paint shade_at(double y) {
    Paint shade = paint_of(kShadeColour);
    double t = (y / kSceneHeight - kShadeFrom) / (1 - kShadeFrom);
    shade.alpha = t <= 0 ? 0 : t * kShadeAlpha / 255.0;
    return shade;
}

// Whether no star comes within two pixels of a logical point, so a probe there sees the sky.
bool clear_of_stars(QPointF at) {
    for (const Star& star : Backdrop().stars) {
        QRectF near(star.x - 2, star.y - 2, star.size + 4, star.size + 4);
        if (near.contains(at)) {
            return false;
        }
    }
    return true;
}

QString describe(QColor colour) {
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

}  // namespace

class BackdropItemTest : public QObject {
    Q_OBJECT

    QQmlApplicationEngine* engine_ = nullptr;
    QQuickWindow* window_ = nullptr;
    QQuickItem* backdrop_ = nullptr;

    QImage render_at(qreal seconds) {
        backdrop_->setProperty("time", seconds);
        return window_->grabWindow();
    }

    // The colour at a logical point of a grabbed window.
    QColor pixel(const QImage& image, QPointF logical) const {
        return image.pixelColor((logical * window_->devicePixelRatio()).toPoint());
    }

    static bool near(QColor actual, Paint expected, int tolerance) {
        auto close = [tolerance](int a, double b) {
            return std::abs(a - static_cast<int>(std::lround(b * 255))) <= tolerance;
        };
        return close(actual.red(), expected.red) && close(actual.green(), expected.green) &&
               close(actual.blue(), expected.blue);
    }

    void save(const QImage& image, const QString& moment) const {
        QDir().mkpath(QStringLiteral(TESSOVAR_SCREENSHOTS));
        QString name = QStringLiteral(TESSOVAR_SCREENSHOTS "/backdrop-%1@%2.png")
                           .arg(moment)
                           .arg(window_->devicePixelRatio() > 1.0 ? 2 : 1);
        QVERIFY2(image.save(name), qPrintable(name));
    }

private slots:
    void initTestCase() {
        engine_ = new QQmlApplicationEngine(this);
        widgets::install(*engine_, widgets::builtin_assets());
        QStringList problems;
        connect(engine_, &QQmlEngine::warnings, this, [&problems](const QList<QQmlError>& list) {
            for (const QQmlError& error : list) {
                problems << error.toString();
            }
        });
        engine_->loadData(kScene);
        QVERIFY2(!engine_->rootObjects().isEmpty(), qPrintable(problems.join('\n')));
        window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
        QVERIFY(window_);
        backdrop_ = tessovar::testing::find_item(window_->contentItem(), "backdrop");
        QVERIFY(backdrop_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Two moments for review: the start, and 9.5 s in, when the eyes are lit.
    void drawsTheLayersInOrder() {
        QImage start = render_at(0);
        save(start, QStringLiteral("0s"));
        QImage lit = render_at(9.5);
        save(lit, QStringLiteral("9.5s"));

        struct Probe {
            const char* what;
            QPointF at;
            Paint expected;
        };
        Paint veil = paint_of(kVeil);
        Paint white{1, 1, 1, 1};
        QPointF eye(kEyes.left + kEyes.width / 2, kEyes.top + kEyes.height / 2);
        QPointF second_eye = eye + QPointF(kEyes.width + kEyeGap, 0);
        // The moon lies under the veil; a crater is darker than the rest of it.
        QPointF moon(kMoon.left + 46, kMoon.top + 8);
        QPointF crater(kMoon.left + kCraters[0].left + 7, kMoon.top + kCraters[0].top + 5);
        QPointF sky(100, 2);
        QVERIFY(clear_of_stars(sky));
        const Probe dark[] = {
            {"sky under the veil", sky, over(veil, sky_at(sky.y() + 0.5))},
            {"moon under the veil", moon, over(veil, paint_of(kMoonColour))},
            {"crater under the veil", crater, over(veil, paint_of(kCraterColour))},
        };
        for (const Probe& probe : dark) {
            for (const QImage* image : {&start, &lit}) {
                QColor actual = pixel(*image, probe.at);
                QVERIFY2(near(actual, probe.expected, 3),
                         qPrintable(QStringLiteral("%1: %2").arg(probe.what, describe(actual))));
            }
        }
        // The eyes: dark at the start, white under the lower shade when lit.
        for (QPointF at : {eye, second_eye}) {
            QColor dim = pixel(start, at);
            QVERIFY2(dim.red() < 90 && dim.green() < 90, qPrintable(describe(dim)));
            QColor bright = pixel(lit, at);
            QVERIFY2(near(bright, over(shade_at(at.y()), white), 6), qPrintable(describe(bright)));
        }
    }

    // After one period of the strip its picture is back in place; halfway it is not. The band
    // compared holds only the sky, the strip, the veil and the shade.
    void stripReturnsAfterOnePeriod() {
        QRect band = QRectF(QPointF(0, 330) * window_->devicePixelRatio(),
                            QSizeF(400, 370) * window_->devicePixelRatio())
                         .toRect();
        QImage start = render_at(0).copy(band);
        QCOMPARE(render_at(kStripPeriod).copy(band), start);
        QVERIFY(render_at(kStripPeriod / 2).copy(band) != start);
    }

    // The software renderer repaints only what changed, so each frame is drawn over the last; a
    // moment reached frame by frame must look exactly like the same moment drawn afresh. The
    // steps cover what the scene does between frames: stars taking their turns, sparks rising,
    // the strip moving a pixel, the glow stepping, the eyes fading, a long jump.
    void drawsStepByStepLikeAfresh_data() {
        QTest::addColumn<qreal>("first");
        QTest::addColumn<qreal>("last");
        QTest::addColumn<int>("steps");
        QTest::newRow("a few frames") << 2.0 << 2.0 + 6 / 60.0 << 6;
        QTest::newRow("the strip moves a pixel") << 5.0 << 5.1 << 2;
        QTest::newRow("the glow steps") << 0.17 << 0.19 << 1;
        QTest::newRow("the eyes fade in") << 8.6 << 8.7 << 6;
        QTest::newRow("a long jump") << 1.0 << 200.0 << 1;
    }

    void drawsStepByStepLikeAfresh() {
        QFETCH(qreal, first);
        QFETCH(qreal, last);
        QFETCH(int, steps);
        QImage stepped = render_at(first);
        for (int step = 1; step <= steps; ++step) {
            stepped = render_at(first + (last - first) * step / steps);
        }
        // New pictures: the item builds its scene anew and draws every pixel.
        auto* item = qobject_cast<backdrop::BackdropItem*>(backdrop_);
        QVERIFY(item);
        item->set_assets(widgets::builtin_assets());
        QImage afresh = window_->grabWindow();
        QCOMPARE(stepped, afresh);
    }

    // A star at its stripe's last turn, where nothing lies over it.
    void aStarShinesAsItsTurnSays() {
        Backdrop scene;
        StarStripes stripes = star_stripes(scene);
        Paint veil = paint_of(kVeil);
        Paint star_colour = over(veil, paint_of(kStarColour));
        // The first star clear of the moon's glow and of the strip.
        std::size_t index = kStarCount;
        for (std::size_t i = 0; i < kStarCount && index == kStarCount; ++i) {
            const Star& star = scene.stars[i];
            bool clear = star.y + star.size < 230 && (star.x + star.size < 540 || star.x > 820);
            index = clear ? i : index;
        }
        QVERIFY(index < kStarCount);
        const Star& star = scene.stars[index];
        // Its brightest, and a pixel its square covers whole.
        double seconds = (20.5 - star.phase) * star.period;
        QImage image = render_at(seconds);
        QPointF at(std::floor(star.x) + 1.5, std::floor(star.y) + 1.5);
        double ratio = window_->devicePixelRatio();
        Frame frame = frame_at(scene, stripes, seconds, ratio);
        Paint shining = star_colour;
        shining.alpha = frame.star_alpha[index] / 255.0;
        QColor actual = pixel(image, at);
        QVERIFY2(near(actual, over(shining, over(veil, sky_at(at.y()))), 3),
                 qPrintable(describe(actual)));
    }

    // Running, the item's own clock moves the scene on.
    void itsClockAdvancesTheTime() {
        backdrop_->setProperty("time", 3.0);
        backdrop_->setProperty("running", true);
        QTRY_VERIFY(backdrop_->property("time").toReal() > 3.0);
        backdrop_->setProperty("running", false);
        qreal stopped = backdrop_->property("time").toReal();
        QTest::qWait(50);
        QCOMPARE(backdrop_->property("time").toReal(), stopped);
    }
};

QTEST_MAIN(BackdropItemTest)
#include "backdrop_item_test.moc"
