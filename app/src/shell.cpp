/*
 * Builds the launcher's single window: it registers the widgets module, hands a new launcher model
 * to the QML root view, loads the screen, then sizes and centres the window it produces. Framework
 * warnings are gathered only while the screen loads. They become the error text when no window
 * comes out.
 */
#include "app/src/shell.hpp"

#include <QGuiApplication>
#include <QQmlError>
#include <QScreen>

#include "app/src/launcher/launcher.hpp"
#include "app/src/widgets/builtin_assets.hpp"
#include "app/src/widgets/widgets.hpp"

namespace tessovar::app {

std::expected<QQuickWindow*, QString> open_main_window(QQmlApplicationEngine& engine,
                                                       const Home& home, bool just_installed) {
    QStringList problems;
    // The lambda holds a reference to the local list, so it is disconnected right after the load,
    // before the list can go out of scope.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&](const QList<QQmlError>& list) {
        for (const QQmlError& error : list) {
            problems << error.toString();
        }
    });
    // The screen is built from the widgets module over the built-in pictures.
    widgets::install(engine, widgets::builtin_assets());
    // Parented to the engine, which deletes it.
    auto* model = new launcher::Launcher(home, just_installed, &engine);
    // Set before load, so the root object receives the model when it is created.
    engine.setInitialProperties({{"launcher", QVariant::fromValue<QObject*>(model)}});
    engine.load(QUrl(QStringLiteral("qrc:/Tessovar/Launcher/Main.qml")));
    QObject::disconnect(&engine, &QQmlEngine::warnings, &engine, nullptr);

    auto roots = engine.rootObjects();
    // Fails when nothing loaded or when the root object is not a window.
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (window == nullptr) {
        return std::unexpected(problems.isEmpty() ? QStringLiteral("главный вид не создан")
                                                  : problems.join(QStringLiteral("; ")));
    }
    QRect bounds(0, 0, kWindowWidth, kWindowHeight);
    // Without a primary screen the window stays at the origin.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        bounds.moveCenter(screen->availableGeometry().center());
    }
    window->setGeometry(bounds);
    window->show();
    return window;
}

}  // namespace tessovar::app
