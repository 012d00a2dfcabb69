#include "app/src/rasteriser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace tessovar::app {

namespace {

constexpr std::string_view kAnswerTag = "opengl-renderer\t";

}  // namespace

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

bool only_cpu_adapters(std::span<const platform::GraphicsAdapter> adapters) {
    constexpr std::uint32_t kMicrosoft = 0x1414;
    return std::ranges::none_of(adapters, [](const platform::GraphicsAdapter& adapter) {
        return !adapter.software && adapter.vendor_id != kMicrosoft;
    });
}

std::string probe_answer_line(const ProbeAnswer& answer) {
    // Neither a platform name nor a renderer name holds a tab or a line break; should one ever,
    // it is cut there rather than breaking the line.
    auto field = [](std::string_view text) { return text.substr(0, text.find_first_of("\t\r\n")); };
    std::string line(kAnswerTag);
    line += field(answer.platform);
    line += '\t';
    line += field(answer.renderer);
    line += '\n';
    return line;
}

std::optional<ProbeAnswer> read_probe_answer(std::string_view output) {
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end + 1);
        if (!line.starts_with(kAnswerTag)) {
            continue;
        }
        line.remove_prefix(kAnswerTag.size());
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        return ProbeAnswer{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
    }
    return std::nullopt;
}

}  // namespace tessovar::app
