#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/src/rasteriser.hpp"

class QProcess;

namespace tessovar::app {

// How Qt Quick draws the launcher's window.
enum class Drawing {
    // Qt's own choice: the graphics card, through OpenGL on Linux.
    Graphics,
    // Qt Quick's software renderer, which repaints only the parts that changed.
    Software,
};

// The night scene moves in every frame, and OpenGL redraws the whole window for that; when OpenGL
// runs on the processor (no graphics driver, a virtual machine, a remote desktop) every pixel of
// every frame costs processor time, so on Linux the software renderer is chosen then: it repaints
// only what moved. It is chosen too when OpenGL cannot be had at all, so the window still opens.
// A renderer picked through Qt's own environment variables (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is
// left alone, and so are windowing systems other than X11 and Wayland.
//
// Windows has the same case: without a graphics card's driver (a virtual machine, a remote
// desktop) Direct3D 11 runs on Microsoft's software rasteriser, redrawing the whole window every
// frame; there the software renderer is chosen by the same rule, from the adapters Windows lists
// (only_cpu_adapters). Listing them loads no driver, so no child is asked.
//
// Asking OpenGL for its renderer loads the whole driver (for llvmpipe, all of LLVM), and it stays
// loaded until the process ends, doubling the launcher's memory. So the launcher asks a
// short-lived child, its own executable started as the drawing probe, and only reads the answer.
// On a machine without any graphics device there is nothing to ask: OpenGL can only run on the
// processor there, if at all.

// The environment variable that makes the launcher's executable answer as the drawing probe.
inline constexpr char kDrawingProbeVariable[] = "TESSOVAR_DRAWING_PROBE";

// Call first thing in main(). In a process started as the drawing probe it answers on standard
// output and ends the process; anywhere else it returns at once.
void answer_drawing_probe_if_asked(int argc, char** argv);

struct ProbeSetup {
    // The executable that answers as the probe: the launcher's own.
    std::filesystem::path program;
    // How long the answer may take; a probe that overstays is killed.
    std::chrono::milliseconds patience = std::chrono::seconds(3);
    // Where the system keeps its device files.
    std::filesystem::path devices = "/dev";
};

// A drawing probe under way, from start_drawing_probe until finish_drawing.
class DrawingProbe {
public:
    DrawingProbe();
    DrawingProbe(DrawingProbe&&) noexcept;
    DrawingProbe& operator=(DrawingProbe&&) noexcept;
    ~DrawingProbe();

private:
    friend DrawingProbe start_drawing_probe(ProbeSetup);
    friend Drawing finish_drawing(DrawingProbe);

    // Whether the choice is the launcher's to make at all (Linux, no renderer set by hand).
    bool asked_ = false;
    bool graphics_device_ = false;
    ProbeSetup setup_;
    // The child; none when there is nothing to ask it.
    std::unique_ptr<QProcess> child_;
    QDeadlineTimer deadline_;
};

// Starts the drawing probe as early as possible: the child loads the OpenGL driver while the
// launcher starts up. Needs no application object.
DrawingProbe start_drawing_probe(ProbeSetup setup);

// Reads the probe's answer and chooses how windows are drawn; call after the application object
// exists and before the first window opens. A probe that cannot start, fails, or does not answer
// within its patience counts as no OpenGL: the software renderer.
Drawing finish_drawing(DrawingProbe probe);

// Starts the probe and reads its answer in one go, on the windowing system `platform`; nothing
// when it could not start, failed, or did not answer in time.
std::optional<ProbeAnswer> ask_drawing_probe(const std::filesystem::path& program,
                                             const QString& platform,
                                             std::chrono::milliseconds patience);

// Whether `devices` (the system's device folder) holds a graphics device that OpenGL could use:
// a DRM node (every Mesa driver for a graphics card), NVIDIA's own driver, or WSL's GPU.
bool has_graphics_device(const std::filesystem::path& devices);

// The rule, for a process on X11 or Wayland: the software renderer when the probe found OpenGL on
// the processor, found none, or gave no answer.
Drawing drawing_for(const std::optional<ProbeAnswer>& answer);

// The OpenGL renderer's name (GL_RENDERER) from a short-lived context in this process; empty
// without OpenGL. The driver stays loaded afterwards.
std::string opengl_renderer();

// The same choice made in this process, for programs that cannot answer as the probe (the
// benchmarks): the OpenGL driver stays loaded for the rest of the run.
Drawing choose_drawing();

}  // namespace tessovar::app
