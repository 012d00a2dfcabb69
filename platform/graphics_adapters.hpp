#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessovar::platform {

// A graphics adapter as Windows lists it for Direct3D (DXGI).
struct GraphicsAdapter {
    std::string name;  // its description, UTF-8
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    // Windows marks an adapter that draws on the processor (the Basic Render Driver) so.
    bool software = false;

    bool operator==(const GraphicsAdapter&) const = default;
};

// Windows only: the adapters DXGI lists, in its order; none when it cannot be asked.
std::vector<GraphicsAdapter> graphics_adapters();

}  // namespace tessovar::platform
