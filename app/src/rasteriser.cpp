#include "app/src/rasteriser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tessovar::app {

bool is_cpu_rasteriser(std::string_view renderer) {
    std::string name(renderer);
    std::ranges::transform(name, name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Mesa's software drivers (Zink over lavapipe names llvmpipe too) and its old swrast.
    constexpr std::array<std::string_view, 3> kCpu = {"llvmpipe", "softpipe",
                                                      "software rasterizer"};
    return std::ranges::any_of(
        kCpu, [&name](std::string_view cpu) { return name.find(cpu) != std::string::npos; });
}

}  // namespace tessovar::app
