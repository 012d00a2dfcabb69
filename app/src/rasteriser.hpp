#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/graphics_adapters.hpp"

namespace tessovar::app {

// Whether an OpenGL renderer name (GL_RENDERER) is a rasteriser that runs on the CPU, such as
// Mesa's llvmpipe: there every pixel drawn in every frame costs processor time.
bool is_cpu_rasteriser(std::string_view renderer);

// Whether Direct3D on Windows would run on the processor only, by the adapters it lists: none
// at all, or each one marked as drawing in software or made by Microsoft (vendor 0x1414): the
// Basic Render Driver that Direct3D falls back to without a graphics driver, the Basic Display
// Adapter, Hyper-V's video and the Remote Desktop adapter. A virtual machine's or a remote
// desktop's window is then drawn pixel by pixel by the processor, as llvmpipe draws on Linux.
bool only_cpu_adapters(std::span<const platform::GraphicsAdapter> adapters);

// What the drawing probe (a short-lived child of the launcher) found: the windowing platform it
// ran on and the OpenGL renderer's name there, empty when OpenGL could not be had.
struct ProbeAnswer {
    std::string platform;
    std::string renderer;

    bool operator==(const ProbeAnswer&) const = default;
};

// The answer as the probe prints it on its standard output: one tagged line.
std::string probe_answer_line(const ProbeAnswer& answer);

// The answer in what a probe printed; nothing until its line is complete. Other lines (a
// library talking on standard output) are skipped.
std::optional<ProbeAnswer> read_probe_answer(std::string_view output);

}  // namespace tessovar::app
