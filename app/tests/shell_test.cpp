// The real window and QML screen, rendered offscreen.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app/src/shell.hpp"
#include "tests/support/quick_items.hpp"
#include "tests/support/temp_dir.hpp"

using namespace tessovar;
namespace fs = std::filesystem;

class ShellTest : public QObject {
    Q_OBJECT

private:
    // Starts the search at the window's content item rather than at the window itself.
    static QQuickItem* find_item(QQuickWindow* window, const char* name) {
        return testing::find_item(window->contentItem(), name);
    }
    // Returns a "<missing name>" marker instead of an empty string, so a failed comparison shows
    // which item was absent.
    static QString text_of(QQuickWindow* window, const char* name) {
        QQuickItem* item = find_item(window, name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

private slots:
    void opensTheWindowAndTheLibrary() {
        testing::TempDir dir;
        QQmlApplicationEngine engine;
        auto window = app::open_main_window(engine, {dir / "lib", std::nullopt}, false);
        // The result carries an error text on failure, and that text becomes the test's failure
        // message.
        QVERIFY2(window, qPrintable(window ? QString() : window.error()));
        QQuickWindow* w = *window;
        QCOMPARE(w->title(), QStringLiteral("TESSOVAR"));
        QCOMPARE(w->size(), QSize(1120, 700));
        QVERIFY(w->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(w->isVisible());

        // QTRY_COMPARE keeps retrying for a while, so the count may appear some time after the
        // window is shown.
        QTRY_COMPARE(text_of(w, "version-count"), QStringLiteral("Версий в библиотеке: 0"));
        // Opening the library must have created each of these folders under lib.
        for (const char* folder : {"objects", "versions", "runtime", "backups", "staging"}) {
            QVERIFY(fs::is_directory(dir / "lib" / folder));
        }
        QVERIFY(text_of(w, "notice").startsWith(QStringLiteral("Версий пока нет.")));
        // The night scene lies under everything, filling the window.
        QQuickItem* backdrop = find_item(w, "backdrop");
        QVERIFY(backdrop);
        // Being the first child of the content item is what puts the backdrop beneath all of its
        // siblings.
        QCOMPARE(w->contentItem()->childItems().first(), backdrop);
        QCOMPARE(backdrop->size(), QSizeF(1120, 700));
        QVERIFY(find_item(w, "close"));
        QVERIFY(find_item(w, "minimise"));
    }

    void anInstallOfferLeavesTheLibraryClosed() {
        testing::TempDir dir;
        QQmlApplicationEngine engine;
        app::InstallOffer offer{dir / "install", dir / "install" / "launcher", dir / "own"};
        // With an install offer present, the library folder must not be created at all.
        auto window = app::open_main_window(engine, {dir / "lib", offer}, true);
        QVERIFY(window);
        // Waits 200 ms so that any delayed library creation would already have happened before
        // absence is checked.
        QTest::qWait(200);
        QVERIFY(!fs::exists(dir / "lib"));
        QVERIFY(text_of(*window, "version-count").contains(QStringLiteral("install")));
        QVERIFY(text_of(*window, "notice").startsWith(QStringLiteral("Дальше запускайте")));
    }

    void minimiseControlMinimises() {
        testing::TempDir dir;
        QQmlApplicationEngine engine;
        auto window = app::open_main_window(engine, {dir / "lib", std::nullopt}, false);
        QVERIFY(window);
        QQuickItem* control = find_item(*window, "minimise");
        QVERIFY(control);
        // Maps the control's centre into scene coordinates, which are the window coordinates that
        // mouseClick expects.
        QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        QTest::mouseClick(*window, Qt::LeftButton, {}, centre.toPoint());
        // Accepts either the window-state flag or the visibility as proof of minimising.
        QTRY_VERIFY((*window)->windowStates().testFlag(Qt::WindowMinimized) ||
                    (*window)->visibility() == QWindow::Minimized);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
