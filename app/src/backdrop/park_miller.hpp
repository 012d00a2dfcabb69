#pragma once

#include <cstdint>

namespace tessovar::app::backdrop {

// The Park–Miller "minimal standard" generator. The scene must look the same on every start and
// on every platform, so it uses this tiny fixed recurrence rather than a library engine whose
// distributions may differ between standard libraries.
class ParkMiller {
public:
    static constexpr std::int64_t kModulus = 2147483647;  // 2^31 − 1
    static constexpr std::int64_t kMultiplier = 16807;

    explicit constexpr ParkMiller(std::int64_t seed) : state_(seed) {}

    // The next draw in (0, 1): the new state scaled by 2^−31, as a 32-bit float.
    constexpr float next() {
        state_ = state_ * kMultiplier % kModulus;
        // Scaling by a power of two is exact, so this rounds once, at the conversion.
        return static_cast<float>(state_) * 0x1p-31f;
    }

    constexpr std::int64_t state() const { return state_; }

private:
    std::int64_t state_;
};

}  // namespace tessovar::app::backdrop
