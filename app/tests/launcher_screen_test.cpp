// The real launcher window, offscreen: the screen drawn from the model, driven by keys and
// clicks on elements found by their ids, its fixed geometry, what it tells a screen reader, and
// screenshots of its states under build/screenshots.
#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app/src/launcher/launcher.hpp"
#include "app/src/shell.hpp"
#include "app/src/widgets/fonts.hpp"
#include "app/tests/launcher_rig.hpp"
#include "core/status/server_status.hpp"
#include "core/tests/status_peer.hpp"
#include "library/library_lock.hpp"
#include "tests/support/quick_items.hpp"
#include "tests/support/temp_dir.hpp"

using namespace tessovar;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using app::launcher::Launcher;
using app::testing::LauncherRig;

namespace {

// The scene's moment in screenshots: the eyes glint and the sparks are mid-rise.
constexpr double kShotMoment = 9.5;

// Where a run of `size` starts along one side of `length` with paddings `before` and `after`:
// at the start, at the end, or centred between the paddings.
qreal aligned(qreal length, qreal before, qreal after, qreal size, bool at_end, bool centred) {
    if (at_end) {
        return length - after - size;
    }
    if (centred) {
        return before + (length - before - after - size) / 2;
    }
    return before;
}

// Where a text item's glyphs lie inside it: its laid-out lines, placed by its alignment.
QRectF glyph_box(QQuickItem* text) {
    qreal width = text->property("contentWidth").toReal();
    qreal height = text->property("contentHeight").toReal();
    if (text->property("elide").toInt() != 0) {
        width = std::min(width, text->width());
    }
    int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    int vertical = text->property("verticalAlignment").toInt();
    qreal x = aligned(text->width(), text->property("leftPadding").toReal(),
                      text->property("rightPadding").toReal(), width, horizontal & Qt::AlignRight,
                      horizontal & Qt::AlignHCenter);
    qreal y = aligned(text->height(), text->property("topPadding").toReal(),
                      text->property("bottomPadding").toReal(), height, vertical & Qt::AlignBottom,
                      vertical & Qt::AlignVCenter);
    return {x, y, width, height};
}

// A rectangle of an item in window coordinates, less what its clipping ancestors cut away.
QRectF seen_part(QQuickItem* item, QRectF local) {
    QRectF seen = item->mapRectToScene(local);
    for (QQuickItem* up = item; up != nullptr; up = up->parentItem()) {
        if (up->clip()) {
            seen = seen.intersected(up->mapRectToScene(up->boundingRect()));
        }
    }
    return seen;
}

bool drawn(QQuickItem* item) {
    for (QQuickItem* up = item; up != nullptr; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0) {
            return false;
        }
    }
    return true;
}

bool overlap(const QRectF& a, const QRectF& b) {
    QRectF common = a.intersected(b);
    return common.width() > 0 && common.height() > 0;
}

// Something a region draws that no other region may cover: a text's glyphs, a control the
// player presses, or a surface (a bar, a card, the logo).
struct Piece {
    QString name;
    QRectF box;
};

// The role an item tells a screen reader it plays (QML's Accessible.role), or -1 without one.
int accessible_role(QQuickItem* item) {
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached")) {
            return child->property("role").toInt();
        }
    }
    return -1;
}

// An item as failure messages name it: its id or its nearest named ancestor's, and the start of
// its text.
QString piece_name(QQuickItem* item) {
    QString name = item->objectName();
    for (QQuickItem* up = item->parentItem(); name.isEmpty() && up; up = up->parentItem()) {
        name = up->objectName();
    }
    QString text = item->property("text").toString().left(24);
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

void collect_pieces(QQuickItem* item, std::vector<Piece>& pieces) {
    if (!drawn(item)) {
        return;
    }
    QRectF box;
    if (item->inherits("QQuickText")) {
        if (!item->property("text").toString().isEmpty()) {
            box = seen_part(item, glyph_box(item));
        }
    } else if (int role = accessible_role(item);
               role == QAccessible::Button || role == QAccessible::Link ||
               role == QAccessible::ListItem || role == QAccessible::StaticText ||
               item->inherits("tessovar::app::widgets::Panel") ||
               item->objectName() == QLatin1String("logo") ||
               item->objectName() == QLatin1String("download-bar")) {
        box = seen_part(item, item->boundingRect());
    }
    if (box.width() > 0 && box.height() > 0) {
        pieces.push_back({piece_name(item), box});
    }
    for (QQuickItem* child : item->childItems()) {
        collect_pieces(child, pieces);
    }
}

// One open launcher window over a rig's folder.
struct Screen {
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    Launcher* model = nullptr;

    // A screen of a common desktop (1920 x 1080 less a taskbar) unless the test names another:
    // the test platforms' own screens are smaller than the window (offscreen's is 800 x 600).
    Screen(const LauncherRig& rig, std::optional<core::InstallOffer> offer = std::nullopt,
           app::ScreenArea available = {0, 0, 1920, 1040}) {
        auto opened = app::open_main_window(engine, {rig.root(), std::move(offer)}, false,
                                            rig.surroundings(), available);
        if (!opened) {
            qFatal("the window did not open: %s", qPrintable(opened.error()));
        }
        window = *opened;
        model = window->property("launcher").value<Launcher*>();
        if (!QTest::qWaitForWindowExposed(window)) {
            qFatal("the window was not shown");
        }
        // The library is read in the background: tests start from what it holds.
        if (!QTest::qWaitFor([this] { return !model->reading_library(); }, 10000)) {
            qFatal("the library was not read");
        }
    }

    QQuickItem* item(const char* name) const {
        return testing::find_item(window->contentItem(), name);
    }
    bool shown(const char* name) const {
        QQuickItem* found = item(name);
        return found != nullptr && found->isVisible() && found->opacity() > 0;
    }
    QString play_label() const { return item("play")->property("label").toString(); }
    QString text(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    // The text of the item named `inner` inside the item named `outer`.
    QString find_text(const char* outer, const char* inner) const {
        QQuickItem* found = item(outer);
        found = found ? testing::find_item(found, inner) : nullptr;
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(inner);
    }
    QRectF box(const char* name) const {
        QQuickItem* found = item(name);
        return found ? found->mapRectToScene(found->boundingRect()) : QRectF();
    }
    QPoint centre(const char* name) const { return box(name).center().toPoint(); }
    // Lays out what the model last changed, as the next frame would: layouts size their items
    // only then. Grabbing the window draws that frame now.
    void settle() const { QVERIFY(!window->grabWindow().isNull()); }
    // Every place where one region of the screen draws over a text, a control or a surface of
    // another. The version menu and the dialog lie over the rest by design, but never over the
    // title bar, which keeps the window movable and closable.
    QStringList coverings() const {
        settle();
        QStringList found;
        std::vector<std::pair<QString, std::vector<Piece>>> regions;
        for (const char* name :
             {"titlebar", "notice-band", "left-column", "right-column", "feed-link"}) {
            std::vector<Piece> pieces;
            if (QQuickItem* root = item(name)) {
                collect_pieces(root, pieces);
            }
            regions.emplace_back(QString::fromUtf8(name), std::move(pieces));
        }
        for (std::size_t a = 0; a < regions.size(); ++a) {
            for (std::size_t b = a + 1; b < regions.size(); ++b) {
                for (const Piece& one : regions[a].second) {
                    for (const Piece& other : regions[b].second) {
                        if (overlap(one.box, other.box)) {
                            found << QStringLiteral("%1/%2 and %3/%4")
                                         .arg(regions[a].first, one.name, regions[b].first,
                                              other.name);
                        }
                    }
                }
            }
        }
        for (const char* overlay : {"menu", "dialog-shade"}) {
            if (shown(overlay) && overlap(box(overlay), box("titlebar"))) {
                found << QStringLiteral("%1 over the title bar").arg(overlay);
            }
        }
        return found;
    }
    // Nothing covered in the state the screen shows now, which `state` names.
    void expect_nothing_covered(const char* state) const {
        QStringList found = coverings();
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(
                                      QString::fromUtf8(state), found.join(QStringLiteral("; ")))));
    }
    void click(const char* name) const {
        QVERIFY2(shown(name), name);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(name));
    }
    void press(const char* name) const {
        QVERIFY2(shown(name), name);
        QTest::mousePress(window, Qt::LeftButton, {}, centre(name));
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre(name));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const {
        QTest::keyClick(window, key, modifiers);
    }
    // Types ASCII text key by key into whatever has the focus.
    void type(const char* text) const {
        for (const char* c = text; *c != 0; ++c) {
            QTest::keyClick(window, *c);
        }
    }
    // Saves what the window shows as build/screenshots/launcher-NAME.png, with the night scene
    // held at one moment, so that two builds' screenshots can be compared pixel for pixel.
    void shoot(const char* name) const {
        QQuickItem* scene = item("backdrop");
        QVERIFY(scene != nullptr);
        const bool running = scene->property("running").toBool();
        scene->setProperty("running", false);
        scene->setProperty("time", kShotMoment);
        QImage image = window->grabWindow();
        scene->setProperty("running", running);
        QVERIFY(!image.isNull());
        fs::path folder = TESSOVAR_SCREENSHOTS;
        fs::create_directories(folder);
        QVERIFY(image.save(QString::fromStdString(
            (folder / (std::string("launcher-") + name + ".png")).string())));
    }
};

core::status::ServerStatus friends_server() {
    core::status::ServerStatus status;
    status.name = "Сервер у костра";
    status.description = "Выживание для своих, без гриферов";
    status.version_name = "1.2.0";
    status.protocol = 7;
    status.online = 3;
    status.max_players = 20;
    return status;
}

std::unique_ptr<core::testing::ScriptedPeer> answering_peer(core::status::ServerStatus status) {
    auto peer = core::testing::ScriptedPeer::start([status](std::size_t, std::string_view request) {
        return std::vector<core::testing::PeerSend>{{core::testing::reply_to(request, status)}};
    });
    if (!peer) {
        qFatal("no UDP peer");
    }
    return std::move(*peer);
}

// Every text item under `item` and what it is set to show.
void collect_texts(QQuickItem* item, std::vector<QQuickItem*>& texts) {
    if (item->inherits("QQuickText")) {
        texts.push_back(item);
    }
    for (QQuickItem* child : item->childItems()) {
        collect_texts(child, texts);
    }
}

}  // namespace

class LauncherScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As the program does before its window opens.
        QVERIFY(app::widgets::register_fonts(app::widgets::builtin_fonts()));
        QGuiApplication::setFont(app::widgets::default_font());
    }

    void theWindowAndItsFixedGeometry() {
        LauncherRig rig;
        rig.add_version("1.2.0", rig.dir() / "m");
        rig.add_world("Остров");
        Screen screen(rig);
        QQuickWindow* w = screen.window;
        QCOMPARE(w->title(), QStringLiteral("TESSOVAR"));
        QCOMPARE(w->size(), QSize(1120, 700));
        QVERIFY(w->flags().testFlag(Qt::FramelessWindowHint));
        // The night scene lies under everything, filling the window.
        QCOMPARE(w->contentItem()->childItems().first(), screen.item("content"));
        QCOMPARE(screen.item("content")->childItems().first(), screen.item("backdrop"));
        QCOMPARE(screen.box("backdrop"), QRectF(0, 0, 1120, 700));
        QCOMPARE(screen.model->window_scale(), 1.0);

        QCOMPARE(screen.box("titlebar"), QRectF(0, 0, 1120, 40));
        QCOMPARE(screen.box("close"), QRectF(1120 - 16 - 44, 0, 44, 40));
        QCOMPARE(screen.box("minimize"), QRectF(1120 - 16 - 88, 0, 44, 40));
        QCOMPARE(screen.text("header"), QStringLiteral("СЕЗОН ТЕСТОВ · 1 ВЕРСИЯ · 1 МИР"));
        // The right column: 340 wide with 56 px above and 24 px at the right.
        for (const char* card : {"version-card", "worlds-card", "server-card"}) {
            QRectF box = screen.box(card);
            QCOMPARE(box.x(), 780.0);
            QCOMPARE(box.width(), 316.0);
        }
        QCOMPARE(screen.box("version-card").y(), 96.0);
        QCOMPARE(screen.box("worlds-card").y(), screen.box("version-card").bottom() + 12);
        QRectF link = screen.box("feed-link");
        QCOMPARE(link.x(), 56.0);
        QCOMPARE(link.bottom(), 700.0 - 16);
        // The left column's content ends 54 px above the bottom, 56 px from the left.
        QCOMPARE(screen.box("play").x(), 56.0);
        QCOMPARE(screen.box("status").bottom(), 700.0 - 54);
        QCOMPARE(screen.text("picker-number"), QStringLiteral("1.2.0"));
        QVERIFY(screen.box("picker").width() >= 170);

        // The menu opens upward, 8 px above the picker, over a backdrop that closes it.
        screen.click("picker");
        QTRY_VERIFY(screen.shown("menu"));
        QCOMPARE(screen.box("menu").bottom(), screen.box("picker").top() - 8);
        QCOMPARE(screen.box("menu").left(), screen.box("picker").left());
        QCOMPARE(screen.box("menu").width(), 320.0);
        QCOMPARE(screen.box("menu-backdrop"), QRectF(0, 0, 1120, 700));

        // The dialog's panel: 520 wide, centred in everything below the title bar.
        screen.press("menu-backdrop");
        QTRY_VERIFY(!screen.shown("menu"));
        screen.click("feed-link");
        QTRY_VERIFY(screen.shown("feed-warning"));
        QRectF panel = screen.box("feed-warning");
        QCOMPARE(panel.width(), 520.0);
        QCOMPARE(panel.center().x(), 560.0);
        QVERIFY(qAbs(panel.center().y() - (40 + 660 / 2.0)) <= 0.5);
    }

    void theDialogFlowByKeysAndClicks() {
        LauncherRig rig;
        rig.add_version("1.0.0", rig.dir() / "m");
        Screen screen(rig);
        screen.click("feed-link");
        QTRY_VERIFY(screen.shown("feed-warning"));
        // The shade lies over the link that opened it.
        QVERIFY(screen.box("dialog-shade").contains(screen.box("feed-link")));
        // Enter leaves the warning standing.
        screen.key(Qt::Key_Return);
        QVERIFY(screen.shown("feed-warning"));
        screen.shoot("warning-dialog");
        screen.click("feed-accept");
        QTRY_VERIFY(screen.shown("feed-edit"));
        QQuickItem* field = screen.item("feed-field");
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // The editor's field starts with the address in use, as wide as the panel's column.
        QCOMPARE(field->property("text").toString(),
                 QStringLiteral("https://updates.tessovar.games"));
        QRectF panel = screen.box("feed-edit");
        QCOMPARE(screen.box("feed-field").left(), panel.left() + 22);
        QCOMPARE(screen.box("feed-field").right(), panel.right() - 22);

        // Typing replaces the whole address, which the field selects when it is given.
        screen.type("ftp://example.org");
        screen.click("feed-save");
        QTRY_VERIFY(screen.shown("feed-error"));
        QVERIFY(!screen.shown("feed-hint"));
        QVERIFY(screen.text("feed-error").size() > 0);
        screen.shoot("editing-dialog-error");

        screen.click("feed-reset");
        QTRY_VERIFY(screen.shown("feed-hint"));
        QCOMPARE(field->property("text").toString(),
                 QStringLiteral("https://updates.tessovar.games"));
        screen.key(Qt::Key_A, Qt::ControlModifier);
        screen.type("https://mirror.example.org/");
        screen.key(Qt::Key_Return);
        QTRY_VERIFY(!screen.shown("feed-edit"));
        QTRY_VERIFY(screen.item("launcher")->hasActiveFocus());
        // Saved without the trailing slash; the notice names it (and soon says whether it answers).
        QVERIFY(screen.text("notice").contains(QStringLiteral(" https://mirror.example.org")));
        QCOMPARE(screen.text("feed-link"), QStringLiteral("Сервер обновлений: свой"));

        // Escape and the cancel buttons close the dialog too.
        screen.click("feed-link");
        QTRY_VERIFY(screen.shown("feed-warning"));
        screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!screen.shown("feed-warning"));
        screen.click("feed-link");
        QTRY_VERIFY(screen.shown("feed-warning"));
        screen.click("feed-cancel");
        QTRY_VERIFY(!screen.shown("feed-warning"));
    }

    void theMenuTheNoticeAndTheKeys() {
        LauncherRig rig;
        for (const char* id : {"1.0.0", "1.1.0", "1.2.0-beta+3"}) {
            rig.add_version(id, rig.dir() / "m");
        }
        auto peer = answering_peer(friends_server());
        rig.write_settings(std::nullopt, peer->address());
        for (const char* world : {"Остров", "Крепость", "Шахта", "Старый мир"}) {
            rig.add_world(world);
        }
        Screen screen(rig);
        QCOMPARE(screen.text("picker-number"), QStringLiteral("1.2.0"));
        QTRY_COMPARE(screen.text("server-line-0"), QStringLiteral("Сервер у костра"));
        // Only the three newest worlds are listed.
        QVERIFY(screen.item("world-2"));
        QVERIFY(!screen.item("world-3"));
        QVERIFY(!screen.shown("no-worlds"));
        screen.model->show_error("Что-то пошло не так");
        QTRY_VERIFY(screen.shown("notice"));
        screen.shoot("library");

        screen.click("picker");
        QTRY_VERIFY(screen.shown("version-2"));
        screen.shoot("menu-open");
        QCOMPARE(screen.item("version-0")->property("trailing").toString(),
                 QStringLiteral("выбрана"));
        screen.click("version-2");
        QTRY_VERIFY(!screen.shown("menu"));
        QCOMPARE(screen.text("picker-number"), QStringLiteral("1.0.0"));

        screen.key(Qt::Key_Up);
        QCOMPARE(screen.text("picker-number"), QStringLiteral("1.1.0"));
        screen.click("notice-close");
        QTRY_VERIFY(!screen.shown("notice"));
        // Texts from servers are drawn as they are, never as markup.
        std::vector<QQuickItem*> texts;
        collect_texts(screen.window->contentItem(), texts);
        QVERIFY(texts.size() > 10);
        for (QQuickItem* text : texts) {
            QCOMPARE(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
        }
    }

    void anEmptyLibraryHasNoPicker() {
        LauncherRig rig;
        Screen screen(rig);
        QCOMPARE(screen.play_label(), QStringLiteral("НЕТ ВЕРСИЙ"));
        QVERIFY(!screen.shown("picker"));
        QVERIFY(!screen.shown("version-card"));
        QVERIFY(screen.shown("no-worlds"));
        QTRY_VERIFY(screen.shown("notice"));
        QVERIFY(screen.text("notice").startsWith(QStringLiteral("Версий пока нет.")));
        // The picker's key cannot open a menu there is no picker for.
        screen.model->togglePicker();
        QVERIFY(!screen.model->menu_open());
        QCoreApplication::processEvents();
        QVERIFY(!screen.shown("menu"));
        screen.shoot("empty-library");
    }

    void theInstallOffer() {
        LauncherRig rig;
        Screen screen(rig,
                      core::InstallOffer{rig.dir() / "TESSOVAR",
                                         rig.dir() / "TESSOVAR" / "tessovar-launcher", rig.exe()});
        QCOMPARE(screen.text("header"), QStringLiteral("ПЕРВЫЙ ЗАПУСК"));
        QCOMPARE(screen.play_label(), QStringLiteral("УСТАНОВИТЬ"));
        QVERIFY(screen.shown("install-card"));
        QVERIFY(!screen.shown("worlds-card"));
        QVERIFY(!screen.shown("server-card"));
        QVERIFY(!screen.shown("feed-link"));
        QVERIFY(screen.text("status").startsWith(QStringLiteral("Папка установки: ")));
        screen.shoot("install-offer");
        screen.click("skip-install");
        QTRY_VERIFY(screen.shown("worlds-card"));
        QVERIFY(!screen.shown("install-card"));
    }

    void aScreenReaderCanNameAndPressEveryControl() {
        LauncherRig rig;
        rig.add_version("1.0.0", rig.dir() / "m");
        Screen screen(rig);
        QAccessible::setActive(true);
        screen.model->show_error("Уведомление");
        QTRY_VERIFY(screen.shown("notice-close"));
        for (const char* name :
             {"minimize", "close", "notice-close", "play", "picker", "server-card", "feed-link"}) {
            QAccessibleInterface* control =
                QAccessible::queryAccessibleInterface(screen.item(name));
            QVERIFY2(control, name);
            QVERIFY2(control->role() == QAccessible::Button || control->role() == QAccessible::Link,
                     name);
            QVERIFY2(!control->text(QAccessible::Name).isEmpty(), name);
            QVERIFY2(control->actionInterface(), name);
        }
        auto press = [&](const char* name) {
            QAccessibleInterface* control =
                QAccessible::queryAccessibleInterface(screen.item(name));
            QVERIFY2(control && control->actionInterface(), name);
            control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        QCOMPARE(
            QAccessible::queryAccessibleInterface(screen.item("play"))->text(QAccessible::Name),
            QStringLiteral("ИГРАТЬ"));
        press("notice-close");
        QTRY_VERIFY(!screen.shown("notice"));
        press("feed-link");
        QTRY_VERIFY(screen.shown("feed-accept"));
        QCOMPARE(QAccessible::queryAccessibleInterface(screen.item("feed-accept"))
                     ->text(QAccessible::Name),
                 QStringLiteral("Я понимаю риски"));
        press("feed-accept");
        QTRY_VERIFY(screen.shown("feed-save"));
        press("feed-close");
        QTRY_VERIFY(!screen.shown("feed-edit"));
        press("picker");
        QTRY_VERIFY(screen.shown("version-0"));
        QCOMPARE(QAccessible::queryAccessibleInterface(screen.item("version-0"))->role(),
                 QAccessible::ListItem);
        press("menu-backdrop");
        QTRY_VERIFY(!screen.shown("menu"));
        press("close");
        QCOMPARE(rig.exits(), 1);
    }

    void aRequiredUpdateDownloadsWithItsBarAndOffersARestart() {
        update::testing::TestSite site;
        std::string data(4 * 1048576, 'x');
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        library::FileRef big = site.add_file("data/world.pak", data);
        // The big file stops half-way for a while, so the bar can be seen part-way.
        site.server().stall_after(site.file_path(big.sha256), data, data.size() / 2, 2500ms);
        library::FileRef build = site.add_file("tessovar-launcher", "#!/bin/sh\necho 0.2.0\n");
        update::Manifest manifest = app::testing::manifest_for("2.0.0", {run, big});
        manifest.min_version = "2.0.0";
        manifest.notes = {"Новые пещеры", "Ночью светлее"};
        manifest.platforms.begin()->second.launcher = update::LauncherBuild{"0.2.0", build};
        site.publish(manifest);

        LauncherRig rig;
        rig.trust({&site.signer()}, site.updater().ca_file);
        rig.add_version("1.0.0", rig.dir() / "m");
        rig.write_settings(site.server().base_url(), std::nullopt);
        Screen screen(rig);
        QTRY_VERIFY_WITH_TIMEOUT(screen.shown("update-offer"), 10000);
        QCOMPARE(screen.text("update-offer"),
                 QStringLiteral("Вышла 2.0.0: Новые пещеры · Ночью светлее. Новый лаунчер 0.2.0. "
                                "Обновление обязательно"));
        QVERIFY(screen.shown("update-now"));
        QVERIFY(!screen.shown("update-later"));
        QCOMPARE(screen.play_label(), QStringLiteral("ОБНОВИТЬ"));
        QCOMPARE(screen.box("update-offer").width(), 760.0);
        screen.expect_nothing_covered("required update");
        screen.shoot("required-update");

        screen.key(Qt::Key_Return);
        QTRY_VERIFY(screen.shown("download"));
        QCOMPARE(screen.play_label(), QStringLiteral("ЗАГРУЗКА…"));
        QVERIFY(!screen.shown("feed-link"));
        QTRY_VERIFY_WITH_TIMEOUT(screen.text("download-text").contains(QStringLiteral(" 2.0 из ")),
                                 10000);
        QVERIFY(screen.text("download-text").startsWith(QStringLiteral("Скачиваю 2.0.0… ")));
        qreal filled = screen.box("progress-fill").width();
        QVERIFY2(filled > 200 && filled < 560, qPrintable(QString::number(filled)));
        screen.expect_nothing_covered("downloading");
        screen.shoot("downloading");

        QTRY_VERIFY_WITH_TIMEOUT(screen.shown("relaunch-offer"), 20000);
        QCOMPARE(screen.text("relaunch-offer"),
                 QStringLiteral("Лаунчер обновлён до 0.2.0: новый заработает после перезапуска"));
        QCOMPARE(screen.text("notice"), QStringLiteral("Установлена 2.0.0"));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.shown("download"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("status"), QStringLiteral("Версия актуальна"), 10000);
        QCOMPARE(screen.text("picker-number"), QStringLiteral("2.0.0"));
        screen.expect_nothing_covered("restart offered");
        screen.shoot("restart-offer");
    }

    void aDownloadWaitingToBeAskedAgainSaysSoOnItsLine() {
        update::testing::TestSite site;
        std::string data(4 * 1048576, 'x');
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        library::FileRef big = site.add_file("data/world.pak", data);
        site.server().fail_first(site.file_path(big.sha256), 1, 503, 4);
        site.publish(app::testing::manifest_for("2.0.0", {run, big}));

        LauncherRig rig;
        rig.trust({&site.signer()}, site.updater().ca_file);
        rig.add_version("1.0.0", rig.dir() / "m");
        rig.write_settings(site.server().base_url(), std::nullopt);
        Screen screen(rig);
        QTRY_VERIFY_WITH_TIMEOUT(screen.shown("update-now"), 10000);
        screen.model->updateNow();
        QTRY_VERIFY_WITH_TIMEOUT(screen.text("download-text")
                                     .contains(QStringLiteral("связь прервалась — повтор через ")),
                                 10000);
        QVERIFY2(screen.text("download-text").startsWith(QStringLiteral("Скачиваю 2.0.0… ")),
                 qPrintable(screen.text("download-text")));
        screen.expect_nothing_covered("waiting to ask again");
        screen.shoot("download-retry");
        // Once bytes flow, the line is the plain one again.
        QTRY_VERIFY_WITH_TIMEOUT(screen.text("notice") == QStringLiteral("Установлена 2.0.0"),
                                 20000);
    }

    void noRegionCoversAnotherInAnyState() {
        {
            LauncherRig rig;
            Screen screen(rig);
            QTRY_VERIFY(screen.shown("notice"));
            screen.expect_nothing_covered("empty library");
        }
        {
            LauncherRig rig;
            Screen screen(
                rig, core::InstallOffer{rig.dir() / "TESSOVAR",
                                        rig.dir() / "TESSOVAR" / "tessovar-launcher", rig.exe()});
            screen.model->show_error("Не установился: нет места на диске");
            QTRY_VERIFY(screen.shown("notice"));
            screen.expect_nothing_covered("install offer");
        }

        // An optional update offered while a notice is shown: two bars in the band.
        update::testing::TestSite site;
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        update::Manifest manifest = app::testing::manifest_for("1.3.0", {run});
        manifest.notes = {"Новые пещеры", "Ночью светлее", "Костры греют дольше"};
        site.publish(manifest);
        LauncherRig rig;
        rig.trust({&site.signer()}, site.updater().ca_file);
        rig.add_version("1.2.0", rig.dir() / "m", [](library::Version& version) {
            version.notes = {"Снежные пики и ледяные пещеры", "Новая кирка копает вдвое быстрее",
                             "Яблоки снова растут на деревьях"};
        });
        for (const char* world : {"Остров", "Крепость", "Шахта"}) {
            rig.add_world(world);
        }
        auto peer = answering_peer(friends_server());
        rig.write_settings(site.server().base_url(), peer->address());
        Screen screen(rig);
        QTRY_COMPARE(screen.text("server-line-0"), QStringLiteral("Сервер у костра"));
        QTRY_VERIFY_WITH_TIMEOUT(screen.shown("update-offer"), 10000);
        QVERIFY(screen.shown("update-later"));
        screen.expect_nothing_covered("one version, update offered");
        screen.model->show_error("Не запустилась: файл игры не найден");
        QTRY_VERIFY(screen.shown("notice"));
        screen.expect_nothing_covered("update offered under a notice");
        screen.shoot("optional-update");

        screen.model->show_error(std::string("Не запустилась: ") + std::string(600, 'x'));
        QTRY_VERIFY(screen.text("notice").size() > 600);
        screen.expect_nothing_covered("long error notice");
        screen.shoot("long-error");

        screen.click("picker");
        QTRY_VERIFY(screen.shown("menu"));
        screen.expect_nothing_covered("menu open");
        screen.press("menu-backdrop");
        QTRY_VERIFY(!screen.shown("menu"));

        screen.click("feed-link");
        QTRY_VERIFY(screen.shown("feed-warning"));
        screen.expect_nothing_covered("warning dialog");
        screen.click("feed-accept");
        QTRY_VERIFY(screen.shown("feed-edit"));
        screen.expect_nothing_covered("editing dialog");
        screen.type("ftp://example.org");
        screen.click("feed-save");
        QTRY_VERIFY(screen.shown("feed-error"));
        screen.expect_nothing_covered("editing dialog with its error");
    }

    void aNoticeStaysOneLineAndKeepsItsWholeText() {
        LauncherRig rig;
        rig.add_version("1.0.0", rig.dir() / "m");
        Screen screen(rig);
        screen.model->show_error("Коротко");
        QTRY_VERIFY(screen.shown("notice"));
        screen.settle();
        const qreal one_line = screen.box("notice").height();
        QVERIFY(!screen.item("notice")->property("cut").toBool());

        QString whole = QStringLiteral("Не прочитан файл версии: ");
        while (whole.size() < 600) {
            whole += QStringLiteral("очень/длинный/путь ");
        }
        whole.truncate(600);
        screen.model->show_error(whole.toStdString());
        QTRY_COMPARE(screen.text("notice"), whole);
        screen.settle();
        QCOMPARE(screen.box("notice").height(), one_line);
        QCOMPARE(screen.box("notice").width(), 760.0);
        QVERIFY(screen.item("notice")->property("cut").toBool());
        // A screen reader gets the whole text...
        QAccessible::setActive(true);
        QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(screen.item("notice"));
        QVERIFY(notice);
        QCOMPARE(notice->text(QAccessible::Description), whole);
        // ...and so does the pointer resting on the cut text, in a tip below the bar.
        QVERIFY(!screen.shown("tip"));
        QTest::mouseMove(screen.window, screen.centre("notice"));
        QTRY_VERIFY(screen.shown("tip"));
        QCOMPARE(screen.text("tip-text"), whole);
        QVERIFY(screen.box("tip").top() > screen.box("notice").bottom());
        screen.shoot("notice-tip");
        QTest::mouseMove(screen.window, QPoint(560, 400));
        QTRY_VERIFY(!screen.shown("tip"));
    }

    // The button looks busy while a version starts, but a click still runs the Play dispatch,
    // as Enter does: here a required update that arrived meanwhile starts downloading.
    void aBusyPlayButtonStillTakesClicks() {
        update::testing::TestSite site;
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        update::Manifest manifest = app::testing::manifest_for("2.0.0", {run});
        manifest.min_version = "2.0.0";
        site.publish(manifest);
        struct Way {
            const char* what;
            std::function<void(const Screen&)> press;
        };
        for (const Way& way : {
                 Way{"a click", [](const Screen& screen) { screen.click("play"); }},
                 Way{"a screen reader's press",
                     [](const Screen& screen) {
                         QAccessible::setActive(true);
                         QAccessibleInterface* play =
                             QAccessible::queryAccessibleInterface(screen.item("play"));
                         QVERIFY(play && play->actionInterface());
                         play->actionInterface()->doAction(
                             QAccessibleActionInterface::pressAction());
                     }},
             }) {
            LauncherRig rig;
            rig.trust({&site.signer()}, site.updater().ca_file);
            rig.add_version("1.0.0", rig.dir() / "m");
            rig.write_settings(site.server().base_url(), std::nullopt);
            Screen screen(rig);
            QTRY_VERIFY_WITH_TIMEOUT(screen.shown("update-offer"), 10000);
            {
                // The launch waits for the library while the test holds it.
                auto held = library::lock_library(rig.root(), 0ms);
                QVERIFY(held);
                screen.model->start_launch();
                QVERIFY2(screen.item("play")->property("busy").toBool(), way.what);
                QCOMPARE(screen.play_label(), QStringLiteral("Запуск…"));
                way.press(screen);
                QTRY_VERIFY2(screen.model->downloading(), way.what);
                QCOMPARE(screen.model->launch_count(), 1);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!screen.model->state().launching, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!screen.model->downloading(), 20000);
            QCOMPARE(screen.model->launch_count(), 1);
        }
    }

    // Whatever a server, a record or a folder name holds is drawn as plain text on one line:
    // markup stays characters, line breaks become spaces, bidi overrides are gone.
    void outsideTextsAreShownAsPlainSingleLines() {
        const std::string odd = "<b>x</b>\u202E\ny";
        const QString shown_odd = QStringLiteral("<b>x</b> y");
        LauncherRig rig;
        rig.add_version("1.0.0", rig.dir() / "m", [&](library::Version& version) {
            version.title = odd;
            version.notes = {odd,
                             "a\tb\x1B"
                             "c\u2066"};
        });
        rig.add_world("<i>w\u202E\nz");
        core::status::ServerStatus status = friends_server();
        status.name = odd;
        status.description = odd;
        auto peer = answering_peer(status);
        rig.write_settings(std::nullopt, peer->address());
        Screen screen(rig);
        QTRY_COMPARE(screen.text("server-line-0"), shown_odd);
        screen.model->show_error(odd);
        QTRY_COMPARE(screen.text("notice"), shown_odd);
        QCOMPARE(screen.text("card-title"), shown_odd);
        QCOMPARE(screen.item("world-0")->property("name").toString(), QStringLiteral("<i>w z"));

        auto check = [&](const char* state) {
            std::vector<QQuickItem*> texts;
            collect_texts(screen.window->contentItem(), texts);
            QVERIFY2(texts.size() > 10, state);
            bool markup_seen = false;
            for (QQuickItem* item : texts) {
                QString text = item->property("text").toString();
                QString where = QStringLiteral("%1: %2 \"%3\"")
                                    .arg(QString::fromUtf8(state), piece_name(item), text);
                QVERIFY2(item->property("textFormat").toInt() == 0 /* Text.PlainText */,
                         qPrintable(where));
                for (QChar c : text) {
                    bool bidi = (c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
                                (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
                    QVERIFY2(c.category() != QChar::Other_Control && !bidi, qPrintable(where));
                }
                markup_seen = markup_seen || text.contains(shown_odd);
            }
            QVERIFY2(markup_seen, state);
        };
        check("the library");
        screen.click("picker");
        QTRY_VERIFY(screen.shown("version-0"));
        QCOMPARE(screen.find_text("version-0", "title"), shown_odd);
        check("the version menu");
        screen.press("menu-backdrop");
        QTRY_VERIFY(!screen.shown("menu"));
        screen.click("feed-link");
        QTRY_VERIFY(screen.shown("feed-warning"));
        check("the warning dialog");
        screen.click("feed-accept");
        QTRY_VERIFY(screen.shown("feed-edit"));
        screen.type("<b>x</b>");
        screen.click("feed-save");
        QTRY_VERIFY(screen.shown("feed-error"));
        check("the editing dialog");
    }

    // Alt+F4, the taskbar's Close and the end of a session reach the window as a close event:
    // it ends the process the close control's way (here, the rig only counts), and the window
    // is not let go while jobs may still run.
    // A screen smaller than the window (a 1024 x 600 netbook less its taskbar) gets the whole
    // window scaled down inside it: every control lies on the screen and still answers the
    // pointer where it is drawn, and the title bar still moves the window.
    void aSmallScreenGetsTheWholeWindowScaledDownInsideIt() {
        LauncherRig rig;
        rig.add_version("1.0.0", rig.dir() / "m");
        rig.add_world("Остров");
        const app::ScreenArea netbook{0, 0, 1024, 560};
        Screen screen(rig, std::nullopt, netbook);
        const qreal scale = 560.0 / 700;
        QCOMPARE(screen.model->window_scale(), scale);
        const QRect area(netbook.x, netbook.y, netbook.width, netbook.height);
        QVERIFY2(area.contains(screen.window->geometry()),
                 qPrintable(QStringLiteral("window at %1,%2 %3x%4")
                                .arg(screen.window->x())
                                .arg(screen.window->y())
                                .arg(screen.window->width())
                                .arg(screen.window->height())));
        QCOMPARE(screen.window->size(), QSize(896, 560));
        // The layout is the same, only smaller.
        QCOMPARE(screen.box("close"), QRectF((1120 - 16 - 44) * scale, 0, 44 * scale, 40 * scale));
        screen.model->show_error("Уведомление");
        QTRY_VERIFY(screen.shown("notice-close"));
        screen.settle();
        const QRectF inside(0, 0, screen.window->width(), screen.window->height());
        for (const char* name : {"minimize", "close", "notice-close", "play", "picker",
                                 "server-card", "feed-link", "titlebar"}) {
            QVERIFY2(inside.contains(screen.box(name)), name);
        }
        screen.expect_nothing_covered("a small screen");
        screen.shoot("small-screen");
        // The controls answer where they are drawn.
        screen.click("notice-close");
        QTRY_VERIFY(!screen.shown("notice"));
        screen.click("feed-link");
        QTRY_VERIFY(screen.shown("feed-accept"));
        screen.shoot("small-screen-dialog");
        screen.key(Qt::Key_Escape);
        QTRY_VERIFY(!screen.shown("feed-accept"));
        screen.click("picker");
        QTRY_VERIFY(screen.shown("version-0"));
        screen.click("version-0");
        QTRY_VERIFY(!screen.shown("menu"));
        screen.press("close");
        QCOMPARE(rig.exits(), 1);
    }

    void closingThroughTheSystemTakesTheCloseControlsWay() {
        LauncherRig rig;
        Screen screen(rig);
        QCOMPARE(rig.exits(), 0);
        QVERIFY(!screen.window->close());
        QCOMPARE(rig.exits(), 1);
        QVERIFY(screen.window->isVisible());
        screen.press("close");
        QCOMPARE(rig.exits(), 2);
    }

    void theMinimiseControlMinimises() {
        LauncherRig rig;
        Screen screen(rig);
        QQuickItem* scene = screen.item("backdrop");
        screen.window->requestActivate();
        QTRY_VERIFY(screen.window->isActive());
        QVERIFY(scene->property("running").toBool());
        // Behind another window that has the focus, the scene stands still...
        QWindow other;
        other.resize(200, 200);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!screen.window->isActive());
        QVERIFY(!scene->property("running").toBool());
        other.close();
        screen.window->requestActivate();
        QTRY_VERIFY(scene->property("running").toBool());
        // ...and minimised too.
        screen.press("minimize");
        QTRY_VERIFY(screen.window->windowStates().testFlag(Qt::WindowMinimized) ||
                    screen.window->visibility() == QWindow::Minimized);
        QVERIFY(!scene->property("running").toBool());
    }
};

QTEST_MAIN(LauncherScreenTest)
#include "launcher_screen_test.moc"
