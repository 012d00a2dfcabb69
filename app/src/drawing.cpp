#include "app/src/drawing.hpp"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/files.hpp"
#include "platform/process.hpp"
#if defined(Q_OS_WIN)
#include "platform/graphics_adapters.hpp"
#endif

namespace tessovar::app {

namespace {

bool renderer_set_by_hand() {
    return qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
           qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
}

// The windowing systems whose windows Qt Quick draws with OpenGL by default.
bool draws_with_opengl(const QString& platform) {
    return platform.startsWith(QLatin1String("xcb")) ||
           platform.startsWith(QLatin1String("wayland"));
}

// Before the application object exists only QT_QPA_PLATFORM tells the platform; unset, Qt picks
// X11 or Wayland. It may list several to try ("wayland;xcb"), each with options after a colon.
bool may_draw_with_opengl() {
    QString requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (requested.isEmpty()) {
        return true;
    }
    const auto platforms = requested.split(QLatin1Char(';'));
    return std::ranges::any_of(platforms, [](const QString& p) { return draws_with_opengl(p); });
}

// `platform` set names the windowing system the child must use; empty, it picks its own, the way
// the launcher will.
std::unique_ptr<QProcess> start_child(const std::filesystem::path& program,
                                      const QString& platform) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kDrawingProbeVariable), QStringLiteral("1"));
    if (!platform.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    // The probe only asks OpenGL: it joins no desktop session and starts no input method.
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("none"));
    child->setProcessEnvironment(environment);
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
    child->setProgram(QString::fromStdString(platform::path_text(program)));
    child->start(QIODevice::ReadOnly);
    return child;
}

// The child's answer, read until `deadline`. Nothing is left running: a child that answered
// ends by itself; one that did not by then is killed.
std::optional<ProbeAnswer> collect_answer(QProcess& child, QDeadlineTimer deadline) {
    QByteArray output;
    std::optional<ProbeAnswer> answer;
    while (true) {
        output += child.readAllStandardOutput();
        answer = read_probe_answer(std::string_view(output.constData(), output.size()));
        if (answer || child.state() == QProcess::NotRunning || deadline.hasExpired()) {
            break;
        }
        child.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    if (child.state() != QProcess::NotRunning &&
        (!answer || !child.waitForFinished(static_cast<int>(deadline.remainingTime())))) {
        child.kill();
        child.waitForFinished(-1);
    }
    return answer;
}

Drawing apply(Drawing drawing) {
    if (drawing == Drawing::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    return drawing;
}

Drawing left_to_qt() {
    return QQuickWindow::graphicsApi() == QSGRendererInterface::Software ? Drawing::Software
                                                                         : Drawing::Graphics;
}

#if defined(Q_OS_WIN)
// On Windows Qt Quick draws with Direct3D 11, which runs on the processor (Microsoft's WARP)
// when Windows has no graphics card's driver to give it. Listing the adapters loads no driver,
// so this process asks by itself. Other windowing systems than Windows' own (offscreen, say)
// are left to Qt.
Drawing windows_drawing() {
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        return Drawing::Graphics;
    }
    return apply(only_cpu_adapters(platform::graphics_adapters()) ? Drawing::Software
                                                                  : Drawing::Graphics);
}
#endif

}  // namespace

DrawingProbe::DrawingProbe() = default;
DrawingProbe::DrawingProbe(DrawingProbe&&) noexcept = default;
DrawingProbe& DrawingProbe::operator=(DrawingProbe&&) noexcept = default;

DrawingProbe::~DrawingProbe() {
    // A probe never finished still leaves nothing running.
    if (child_ && child_->state() != QProcess::NotRunning) {
        child_->kill();
        child_->waitForFinished(-1);
    }
}

void answer_drawing_probe_if_asked(int argc, char** argv) {
    if (qEnvironmentVariable(kDrawingProbeVariable) != QLatin1String("1")) {
        return;
    }
    QGuiApplication application(argc, argv);
    std::string line =
        probe_answer_line({QGuiApplication::platformName().toStdString(), opengl_renderer()});
    std::fputs(line.c_str(), stdout);
    // Tearing the OpenGL driver down would take about as long as loading it did, for nothing.
    platform::exit_process(0);
}

DrawingProbe start_drawing_probe(ProbeSetup setup) {
    DrawingProbe probe;
#if defined(Q_OS_LINUX)
    if (renderer_set_by_hand() || !may_draw_with_opengl()) {
        return probe;
    }
    probe.asked_ = true;
    probe.graphics_device_ = has_graphics_device(setup.devices);
    probe.deadline_ = QDeadlineTimer(setup.patience);
    if (probe.graphics_device_ && !setup.program.empty()) {
        probe.child_ = start_child(setup.program, QString());
    }
#elif defined(Q_OS_WIN)
    probe.asked_ = !renderer_set_by_hand();
#endif
    probe.setup_ = std::move(setup);
    return probe;
}

Drawing finish_drawing(DrawingProbe probe) {
    if (!probe.asked_) {
        return left_to_qt();
    }
#if defined(Q_OS_WIN)
    return windows_drawing();
#endif
    QString platform = QGuiApplication::platformName();
    if (!draws_with_opengl(platform)) {
        return Drawing::Graphics;
    }
    if (!probe.graphics_device_) {
        // Without a graphics device OpenGL could only run on the processor, if at all.
        return apply(Drawing::Software);
    }
    std::optional<ProbeAnswer> answer;
    if (probe.child_) {
        answer = collect_answer(*probe.child_, probe.deadline_);
        // The child picked another windowing system than this process did (one named on the
        // command line): ask again on this one.
        if (answer && answer->platform != platform.toStdString()) {
            answer = ask_drawing_probe(probe.setup_.program, platform, probe.setup_.patience);
        }
    }
    return apply(drawing_for(answer));
}

std::optional<ProbeAnswer> ask_drawing_probe(const std::filesystem::path& program,
                                             const QString& platform,
                                             std::chrono::milliseconds patience) {
    QDeadlineTimer deadline(patience);
    auto child = start_child(program, platform);
    return collect_answer(*child, deadline);
}

bool has_graphics_device(const std::filesystem::path& devices) {
    std::error_code error;
    bool no_dri = std::filesystem::is_empty(devices / "dri", error);
    if (!error && !no_dri) {
        return true;
    }
    return std::filesystem::exists(devices / "nvidiactl", error) ||
           std::filesystem::exists(devices / "dxg", error);
}

Drawing drawing_for(const std::optional<ProbeAnswer>& answer) {
    // Without OpenGL at all the software renderer is the only one that can draw.
    if (!answer || answer->renderer.empty() || is_cpu_rasteriser(answer->renderer)) {
        return Drawing::Software;
    }
    return Drawing::Graphics;
}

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
    if (renderer_set_by_hand()) {
        return left_to_qt();
    }
    QString platform = QGuiApplication::platformName();
    if (!draws_with_opengl(platform)) {
        return Drawing::Graphics;
    }
    if (!has_graphics_device(ProbeSetup().devices)) {
        return apply(Drawing::Software);
    }
    return apply(drawing_for(ProbeAnswer{platform.toStdString(), opengl_renderer()}));
#elif defined(Q_OS_WIN)
    return renderer_set_by_hand() ? left_to_qt() : windows_drawing();
#else
    return Drawing::Graphics;
#endif
}

}  // namespace tessovar::app
