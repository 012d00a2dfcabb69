// How the launcher picks its renderer, on a real X server: the test runs under xvfb-run, where
// OpenGL is whatever Mesa offers (a CPU rasteriser on a machine without a graphics card). The
// test program answers as the drawing probe itself, the way the launcher's executable does. On
// Windows (under Wine) the rule goes by the graphics adapters the system lists.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/src/drawing.hpp"
#include "app/src/rasteriser.hpp"
#include "platform/graphics_adapters.hpp"

using namespace tessovar;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<app::ProbeAnswer>)
Q_DECLARE_METATYPE(app::Drawing)

namespace {

std::filesystem::path this_program() {
    return QCoreApplication::applicationFilePath().toStdString();
}

// A device folder with what its name says in it, so that the probe is asked.
struct Devices {
    QTemporaryDir dir;

    // Names ending in a slash are folders.
    explicit Devices(const QStringList& names) {
        for (const QString& name : names) {
            QString path = dir.filePath(name);
            if (name.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(path);
            } else {
                QDir().mkpath(QFileInfo(path).path());
                QFile(path).open(QIODevice::WriteOnly);
            }
        }
    }

    std::filesystem::path path() const { return dir.path().toStdString(); }
};

}  // namespace

class DrawingTest : public QObject {
    Q_OBJECT

private slots:
#ifdef _WIN32
    // The adapters this system lists decide: Direct3D 11 on a graphics card's, the software
    // renderer where Direct3D would run on the processor. The window is drawn as chosen.
    void theWindowIsDrawnAsTheAdaptersSay() {
        auto adapters = platform::graphics_adapters();
        for (const auto& adapter : adapters) {
            qInfo("adapter: %s (vendor %04x, device %04x%s)", adapter.name.c_str(),
                  adapter.vendor_id, adapter.device_id, adapter.software ? ", software" : "");
        }
        const bool on_processor = app::only_cpu_adapters(adapters);
        QCOMPARE(app::finish_drawing(app::start_drawing_probe({.program = this_program()})),
                 on_processor ? app::Drawing::Software : app::Drawing::Graphics);
        QQuickWindow window;
        window.resize(64, 64);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.isSceneGraphInitialized());
        QCOMPARE(window.rendererInterface()->graphicsApi(),
                 on_processor ? QSGRendererInterface::Software : QSGRendererInterface::Direct3D11);
    }
#else
    void theProbeNamesTheRendererThisProcessWouldGet() {
        auto answer = app::ask_drawing_probe(this_program(), QGuiApplication::platformName(), 30s);
        QVERIFY(answer.has_value());
        QCOMPARE(answer->platform, QGuiApplication::platformName().toStdString());
        QVERIFY(!answer->renderer.empty());
        QCOMPARE(answer->renderer, app::opengl_renderer());
    }
#endif

    void theRule_data() {
        QTest::addColumn<std::optional<app::ProbeAnswer>>("answer");
        QTest::addColumn<app::Drawing>("drawing");
        auto on_x11 = [](const char* renderer) {
            return std::optional<app::ProbeAnswer>(app::ProbeAnswer{"xcb", renderer});
        };
        QTest::newRow("no answer") << std::optional<app::ProbeAnswer>() << app::Drawing::Software;
        QTest::newRow("no OpenGL") << on_x11("") << app::Drawing::Software;
        QTest::newRow("llvmpipe") << on_x11("llvmpipe (LLVM 15.0.6, 256 bits)")
                                  << app::Drawing::Software;
        QTest::newRow("graphics card")
            << on_x11("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << app::Drawing::Graphics;
    }

    void theRule() {
        QFETCH(std::optional<app::ProbeAnswer>, answer);
        QFETCH(app::Drawing, drawing);
        QCOMPARE(app::drawing_for(answer), drawing);
    }

    void graphicsDevices_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("found");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("empty dri") << QStringList{"dri/"} << false;
        QTest::newRow("render node") << QStringList{"dri/renderD128"} << true;
        QTest::newRow("nvidia") << QStringList{"nvidiactl", "nvidia0"} << true;
        QTest::newRow("wsl") << QStringList{"dxg"} << true;
    }

    void graphicsDevices() {
        QFETCH(QStringList, files);
        QFETCH(bool, found);
        Devices devices(files);
        QCOMPARE(app::has_graphics_device(devices.path()), found);
    }

#ifndef _WIN32
    void aProbeThatCannotStartMeansSoftware() {
        Devices devices({"dri/card0"});
        std::filesystem::path missing = devices.path() / "missing";
        QCOMPARE(app::finish_drawing(
                     app::start_drawing_probe({.program = missing, .devices = devices.path()})),
                 app::Drawing::Software);
    }

    void aProbeThatNeverAnswersIsKilledAndMeansSoftware() {
        Devices devices({"dri/card0"});
        QString script = devices.dir.filePath(QStringLiteral("silent"));
        QString pid_file = devices.dir.filePath(QStringLiteral("pid"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 1000\n").arg(pid_file).toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // Returning at all means the sleeper was killed: finishing waits for the child's end.
        QCOMPARE(
            app::finish_drawing(app::start_drawing_probe(
                {.program = script.toStdString(), .patience = 300ms, .devices = devices.path()})),
            app::Drawing::Software);
        QFile pid(pid_file);
        if (pid.open(QIODevice::ReadOnly)) {
            QString id = QString::fromUtf8(pid.readAll()).trimmed();
            QVERIFY(!QFile::exists(QStringLiteral("/proc/") + id));
        }
    }

    // Last: the renderer is fixed once the first window exists.
    void theWindowIsDrawnAsOpenGlSays() {
        std::string renderer = app::opengl_renderer();
        qInfo("OpenGL renderer: %s", renderer.empty() ? "(none)" : renderer.c_str());
        bool on_processor = renderer.empty() || app::is_cpu_rasteriser(renderer);

        // Asking the probe, and with this machine's own devices, which may settle it unasked.
        Devices with_graphics({"dri/renderD128"});
        for (const auto& devices : {with_graphics.path(), std::filesystem::path("/dev")}) {
            // The tests above chose the software renderer whatever this machine has.
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
            auto probe = app::start_drawing_probe(
                {.program = this_program(), .patience = 30s, .devices = devices});
            QCOMPARE(app::finish_drawing(std::move(probe)) == app::Drawing::Software, on_processor);
        }

        QQuickWindow window;
        window.resize(64, 64);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.isSceneGraphInitialized());
        QCOMPARE(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software,
                 on_processor);
    }
#endif
};

int main(int argc, char** argv) {
    app::answer_drawing_probe_if_asked(argc, argv);
    QGuiApplication application(argc, argv);
    DrawingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "drawing_test.moc"
