#pragma once

#include <string_view>

namespace tessovar::app {

// Whether an OpenGL renderer name (GL_RENDERER) is a rasteriser that runs on the CPU, such as
// Mesa's llvmpipe: there every pixel drawn in every frame costs processor time.
bool is_cpu_rasteriser(std::string_view renderer);

}  // namespace tessovar::app
