#include "app/src/drawing.hpp"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "app/src/rasteriser.hpp"

namespace tessovar::app {

std::string opengl_renderer() {
    QOpenGLContext context;
    if (!context.create()) {
        return {};
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        return {};
    }
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = name != nullptr ? name : "";
    context.doneCurrent();
    return renderer;
}

Drawing choose_drawing() {
#if defined(Q_OS_LINUX)
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
        return QQuickWindow::graphicsApi() == QSGRendererInterface::Software ? Drawing::Software
                                                                             : Drawing::Graphics;
    }
    // Only the windowing systems whose windows Qt Quick draws with OpenGL by default.
    QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) {
        return Drawing::Graphics;
    }
    // Without OpenGL at all the software renderer is the only one that can draw.
    std::string renderer = opengl_renderer();
    if (renderer.empty() || is_cpu_rasteriser(renderer)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return Drawing::Software;
    }
#endif
    return Drawing::Graphics;
}

}  // namespace tessovar::app
