#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// A property every input must keep. A broken one aborts, so libFuzzer saves the input.
namespace tessovar::fuzz {

inline void require(bool holds, std::string_view what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
        std::abort();
    }
}

}  // namespace tessovar::fuzz
