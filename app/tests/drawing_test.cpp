// How the launcher picks its renderer, on a real X server: the test runs under xvfb-run, where
// OpenGL is whatever Mesa offers (a CPU rasteriser on a machine without a graphics card).
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include "app/src/drawing.hpp"
#include "app/src/rasteriser.hpp"

using namespace tessovar;

class DrawingTest : public QObject {
    Q_OBJECT

private slots:
    void softwareExactlyWhenOpenGlRunsOnTheProcessor() {
        std::string renderer = app::opengl_renderer();
        qInfo("OpenGL renderer: %s", renderer.empty() ? "(none)" : renderer.c_str());
        bool on_processor = renderer.empty() || app::is_cpu_rasteriser(renderer);

        QCOMPARE(app::choose_drawing() == app::Drawing::Software, on_processor);

        // The window that opens afterwards is drawn as chosen.
        QQuickWindow window;
        window.resize(64, 64);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.isSceneGraphInitialized());
        QCOMPARE(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software,
                 on_processor);
    }
};

QTEST_MAIN(DrawingTest)
#include "drawing_test.moc"
