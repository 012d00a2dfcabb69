#include "app/src/rasteriser.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct Case {
    std::string_view renderer;
    bool cpu;
};

class Rasteriser : public testing::TestWithParam<Case> {};

TEST_P(Rasteriser, IsKnownByItsName) {
    EXPECT_EQ(tessovar::app::is_cpu_rasteriser(GetParam().renderer), GetParam().cpu)
        << GetParam().renderer;
}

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

}  // namespace
