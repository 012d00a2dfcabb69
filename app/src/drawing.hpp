#pragma once

#include <string>

namespace tessovar::app {

// How Qt Quick draws the launcher's window.
enum class Drawing {
    // Qt's own choice: the graphics card, through OpenGL on Linux.
    Graphics,
    // Qt Quick's software renderer, which repaints only the parts that changed.
    Software,
};

// Chooses how windows are drawn; call once after the application object exists and before the
// first window opens. The night scene moves in every frame, and OpenGL redraws the whole window
// for that; when OpenGL runs on the processor (no graphics driver, a virtual machine, a remote
// desktop) every pixel of every frame costs processor time, so on Linux the software renderer is
// chosen then: it repaints only what moved. It is chosen too when OpenGL cannot be had at all,
// so the window still opens. A renderer picked through Qt's own environment variables
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone.
Drawing choose_drawing();

// The OpenGL renderer's name (GL_RENDERER) from a short-lived context; empty without OpenGL.
std::string opengl_renderer();

}  // namespace tessovar::app
