#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "update/http.hpp"
#include "update/retry_policy.hpp"

namespace tessovar::update {

// The repeats of one file's requests under a policy.
class Retries {
public:
    explicit Retries(const RetryPolicy& policy) : policy_(policy) {}

    // After a failed request: how long to wait before the next one, or nothing when the
    // failure is final (not transient, or the attempts or the waiting are spent). `progressed`
    // tells whether the failed request brought bytes not held before. `crowded` tells a
    // request turned away as one too many while the server served others of the same download:
    // that says nothing of this file, so it spends none of its attempts or its waiting, and is
    // asked again after the first wait (or the server's Retry-After).
    std::optional<std::chrono::milliseconds> after(const HttpFailure& failure, bool progressed,
                                                   bool crowded = false);

    int repeats() const { return repeats_; }

private:
    RetryPolicy policy_;
    int fruitless_ = 0;  // requests in a row that brought nothing new
    int repeats_ = 0;
    std::chrono::milliseconds waited_{0};
};

}  // namespace tessovar::update
