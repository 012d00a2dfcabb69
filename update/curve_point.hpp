#pragma once

#include <array>

namespace tessovar::update {

// Whether 32 bytes are the encoding of a point of edwards25519 (RFC 8032's decoding), small
// order or not: which points a signature may rest on is the verifier's business.
bool decodes_to_curve_point(const std::array<unsigned char, 32>& encoded);

}  // namespace tessovar::update
