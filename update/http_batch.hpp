#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "update/http.hpp"

namespace tessovar::update {

// Several GETs at once under one client's settings: each request keeps that client's time
// limits and scheme rule on its own, while the batch shares the connections among them (HTTP/2
// streams of one connection where the server speaks it, kept-alive HTTP/1.1 connections
// otherwise). One thread drives a batch; only `wake` may be called from another.
class HttpBatch {
public:
    explicit HttpBatch(const HttpClient& client);
    // Stops whatever still runs.
    ~HttpBatch();
    HttpBatch(const HttpBatch&) = delete;
    HttpBatch& operator=(const HttpBatch&) = delete;

    // Starts a GET of `url` whose body goes to `sink`, continuing a body when `resume` is
    // given and filling `head` when given (which must stay where it is until the end); its end
    // is reported under `id`, which no other running request of the batch may have.
    void start(std::size_t id, const std::string& url, BodySink sink,
               const Resume* resume = nullptr, ResponseHead* head = nullptr);
    // Ends a running request at once: its sink is not called again and its end is not reported.
    void stop(std::size_t id);
    // How many requests have started and neither ended nor been stopped.
    std::size_t running() const;

    struct Ended {
        std::size_t id;
        std::expected<void, HttpFailure> result;
    };
    // Moves every running request on and returns those that ended; when none has, waits up to
    // `wait` for the network or for `wake` first.
    std::vector<Ended> step(std::chrono::milliseconds wait);
    // Ends the wait of a `step` running on the driving thread, or the next one, early.
    void wake();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessovar::update
