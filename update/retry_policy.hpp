#pragma once

#include <chrono>

namespace tessovar::update {

// How long a request that failed in a way that may pass is asked again. The waits grow
// exponentially from `first_wait`, each cut by a random part of up to half (so that many
// clients turned away together do not come back together), to at most `longest_wait`. A
// server's Retry-After is honoured up to `retry_after_cap`. A file stops being asked for after
// `attempts` requests in a row that brought nothing new, or when its waits would pass
// `total_wait`; a request that brought new bytes starts the count again and is followed at
// once, since the connection was working.
struct RetryPolicy {
    int attempts = 8;
    std::chrono::milliseconds first_wait{1000};
    std::chrono::milliseconds longest_wait{30000};
    std::chrono::milliseconds total_wait{180000};
    std::chrono::milliseconds retry_after_cap{60000};

    // The policy of downloads: up to 8 attempts, 1 s doubling to 30 s, 3 min of waits in all.
    static RetryPolicy downloads() { return {}; }
    // The policy of an update check, which the player is waiting for: 4 attempts, 1 s, 2 s, 4 s.
    static RetryPolicy checks();
    // No repeats at all.
    static RetryPolicy none();
};

}  // namespace tessovar::update
