/*
 * Checks the rasteriser helpers: is_cpu_rasteriser over a table of renderer strings, the round
 * trip between probe_answer_line and read_probe_answer, how read_probe_answer treats surrounding
 * output and cut-off lines, and only_cpu_adapters over lists of Windows graphics adapters.
 */
#include "app/src/rasteriser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One row of the renderer table: the string the driver reports and whether it should count as
// drawing on the processor.
struct Case {
    std::string_view renderer;
    bool cpu;
};

class Rasteriser : public testing::TestWithParam<Case> {};

TEST_P(Rasteriser, IsKnownByItsName) {
    EXPECT_EQ(tessovar::app::is_cpu_rasteriser(GetParam().renderer), GetParam().cpu)
        << GetParam().renderer;
}

// The rows expect matching to ignore case and to find a software renderer wrapped inside another
// name, while hardware strings that merely mention LLVM, a virtualised renderer and the empty
// string count as hardware.
INSTANTIATE_TEST_SUITE_P(
    Names, Rasteriser,
    testing::Values(Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                    Case{"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
                    Case{"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true}, Case{"softpipe", true},
                    Case{"Software Rasterizer", true},
                    Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                    Case{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)",
                         false},
                    Case{"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
                    Case{"virgl (Intel(R) Iris(R) Xe Graphics)", false}, Case{"", false}));

using tessovar::app::ProbeAnswer;

// The second answer checks that an empty renderer survives the round trip.
TEST(ProbeAnswer, ReadsBackWhatTheProbePrinted) {
    for (const ProbeAnswer& answer :
         {ProbeAnswer{"xcb", "llvmpipe (LLVM 15.0.6, 256 bits)"}, ProbeAnswer{"wayland", ""}}) {
        EXPECT_EQ(tessovar::app::read_probe_answer(tessovar::app::probe_answer_line(answer)),
                  answer);
    }
}

// The answer line must be found among unrelated lines, including one of only whitespace; nullopt
// is expected when the final line break is missing, when there is no output, and for a bare
// tab-separated pair not made by probe_answer_line.
TEST(ProbeAnswer, SkipsOtherLinesAndWaitsForTheWholeLine) {
    std::string line = tessovar::app::probe_answer_line({"xcb", "Mesa Intel(R) Xe Graphics"});
    std::string output = "a driver says hello\n\t\n" + line + "more\n";
    EXPECT_EQ(tessovar::app::read_probe_answer(output),
              (ProbeAnswer{"xcb", "Mesa Intel(R) Xe Graphics"}));
    EXPECT_EQ(tessovar::app::read_probe_answer(line.substr(0, line.size() - 1)), std::nullopt);
    EXPECT_EQ(tessovar::app::read_probe_answer(""), std::nullopt);
    EXPECT_EQ(tessovar::app::read_probe_answer("xcb\tllvmpipe\n"), std::nullopt);
}

// A line break inside the renderer must not yield a second line; the expected reading keeps only
// the text before the break, "odd".
TEST(ProbeAnswer, AStrayLineBreakCannotSplitTheLine) {
    std::string line = tessovar::app::probe_answer_line({"xcb", "odd\nname"});
    EXPECT_EQ(std::ranges::count(line, '\n'), 1);
    EXPECT_EQ(tessovar::app::read_probe_answer(line), (ProbeAnswer{"xcb", "odd"}));
}

}  // namespace

// What Windows' adapter list says of Direct3D: on the processor only when no adapter is a
// graphics card's.
TEST(Adapters, OnlyMicrosoftsOrSoftwareAdaptersMeanTheProcessorDraws) {
    using tessovar::platform::GraphicsAdapter;
    const GraphicsAdapter basic_render{"Microsoft Basic Render Driver", 0x1414, 0x8c, true};
    const GraphicsAdapter hyper_v{"Microsoft Hyper-V Video", 0x1414, 0x5353, false};
    const GraphicsAdapter remote{"Microsoft Remote Display Adapter", 0x1414, 0x2c1, false};
    const GraphicsAdapter nvidia{"NVIDIA GeForce RTX 3060", 0x10de, 0x2504, false};
    const GraphicsAdapter intel{"Intel(R) UHD Graphics 620", 0x8086, 0x5917, false};
    const GraphicsAdapter marked{"A driver of its own", 0x1234, 0x1, true};
    struct Row {
        std::vector<GraphicsAdapter> adapters;
        bool cpu;
    };
    // Expected: processor drawing for an empty list, for lists of only the Microsoft adapters, or
    // for an adapter whose last field is true; hardware as soon as a card's adapter appears, in
    // any position.
    const Row rows[] = {
        {{}, true},
        {{basic_render}, true},
        {{hyper_v, basic_render}, true},
        {{remote, basic_render}, true},
        {{marked}, true},
        {{nvidia, basic_render}, false},
        {{basic_render, intel}, false},
        {{intel, nvidia, basic_render}, false},
    };
    for (const Row& row : rows) {
        std::string names;
        for (const auto& adapter : row.adapters) {
            names += adapter.name + "; ";
        }
        // The joined adapter names go into the failure message so a failing row can be identified.
        EXPECT_EQ(tessovar::app::only_cpu_adapters(row.adapters), row.cpu) << names;
    }
}
