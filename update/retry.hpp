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
    // tells whether the failed request brought bytes not held before.
    std::optional<std::chrono::milliseconds> after(const HttpFailure& failure, bool progressed);

    int repeats() const { return repeats_; }

private:
    RetryPolicy policy_;
    int fruitless_ = 0;  // requests in a row that brought nothing new
    int repeats_ = 0;
    std::chrono::milliseconds waited_{0};
};

}  // namespace tessovar::update
