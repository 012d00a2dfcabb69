#pragma once

#include <cstdint>
#include <span>

namespace tessovar::app::widgets {

// Blurs an 8-bit coverage mask in place with a close approximation of a Gaussian of the given
// standard deviation (three box passes each way). Pixels outside the mask count as empty, so the
// caller leaves a margin of about three deviations for the blur to spread into.
void blur_mask(std::span<std::uint8_t> mask, int width, int height, int stride, double sigma);

}  // namespace tessovar::app::widgets
