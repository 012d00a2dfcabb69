/*
 * Builds the fixed retry policies and, after each failed request of one file, decides whether to
 * ask again and how long to wait first. Retries::after reads its copy of the policy and advances
 * counters kept across calls: requests in a row without new bytes, repeats granted and waiting
 * granted. A crowded refusal counts as a repeat but spends neither attempts nor waiting.
 */
#include "update/retry.hpp"

#include <algorithm>
#include <random>

namespace tessovar::update {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

RetryPolicy RetryPolicy::checks() {
    return RetryPolicy{.attempts = 4,
                       .first_wait = 1000ms,
                       .longest_wait = 4000ms,
                       .total_wait = 20000ms,
                       .retry_after_cap = 10000ms};
}

RetryPolicy RetryPolicy::none() {
    return RetryPolicy{.attempts = 1,
                       .first_wait = 0ms,
                       .longest_wait = 0ms,
                       .total_wait = 0ms,
                       .retry_after_cap = 0ms};
}

namespace {

// A random share in [0.5, 1] of `wait`.
milliseconds jittered(milliseconds wait) {
    thread_local std::minstd_rand random{std::random_device{}()};
    // Both bounds are inclusive, so 1000 ms gives 500 to 1000 ms, and a zero wait gives zero.
    std::uniform_int_distribution<std::int64_t> part(wait.count() / 2, wait.count());
    return milliseconds(part(random));
}

}  // namespace

std::optional<milliseconds> Retries::after(const HttpFailure& failure, bool progressed,
                                           bool crowded) {
    if (!failure.transient || policy_.attempts <= 1) {
        return std::nullopt;
    }
    if (crowded) {
        ++repeats_;
        return failure.retry_after
                   ? std::min<milliseconds>(*failure.retry_after, policy_.retry_after_cap)
                   : jittered(policy_.first_wait);
    }
    // A request that brought new bytes resets the count; without Retry-After its wait stays zero.
    fruitless_ = progressed ? 0 : fruitless_ + 1;
    if (fruitless_ >= policy_.attempts) {
        return std::nullopt;
    }
    milliseconds wait = 0ms;
    if (failure.retry_after) {
        wait = std::min<milliseconds>(*failure.retry_after, policy_.retry_after_cap);
    } else if (!progressed) {
        // 1, 2, 4, ... times the first wait, without letting the shift run past the longest.
        int doublings = std::min(fruitless_ - 1, 20);
        // Under checks(), a fruitless_ of 3 gives 2 doublings, so 1000 ms × 4 = 4000 ms, within
        // the 4000 ms cap, then jittered to 2000–4000 ms.
        wait = jittered(
            std::min(policy_.first_wait * (std::int64_t{1} << doublings), policy_.longest_wait));
    }
    // A wait that would pass the total ends the retries instead of being shortened, and it is not
    // added to waited_.
    if (waited_ + wait > policy_.total_wait) {
        return std::nullopt;
    }
    waited_ += wait;
    ++repeats_;
    return wait;
}

}  // namespace tessovar::update
