#pragma once

// What a single GET and a batch of GETs share: how one libcurl transfer is set up from a
// client's options, how its callbacks keep the time limits, and what its end means.
#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "update/http.hpp"

namespace tessovar::update::curl {

// libcurl wants its global set-up once, before the first handle, from one thread.
void init_once();

// What the callbacks of one transfer share. It must stay where it is while the transfer runs.
struct Transfer {
    using Clock = std::chrono::steady_clock;

    const HttpLimits* limits = nullptr;
    const BodySink* sink = nullptr;
    CURL* handle = nullptr;
    // The caller's head, or `own_head` when the caller wants none.
    ResponseHead* head = nullptr;
    ResponseHead own_head;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> request_headers{
        nullptr, &curl_slist_free_all};
    Clock::time_point started = Clock::now();
    Clock::time_point last_data = Clock::now();
    bool head_seen = false;
    bool stopped_by_sink = false;
    bool error_status = false;  // the body of an error response was refused
    std::string timeout_message;
    char error_text[CURL_ERROR_SIZE] = {};
};

// Gives `handle` every setting of a GET of `url` under `options`, continuing a body when
// `resume` is given, with `transfer` (whose limits, sink, head and handle are set here)
// receiving its callbacks and filling `head` when given.
void set_up(CURL* handle, const std::string& url, const HttpOptions& options, const BodySink& sink,
            Transfer& transfer, const Resume* resume = nullptr, ResponseHead* head = nullptr);

// Whether a failed transfer may pass when asked again: the connection could not be made, broke
// or went quiet. That includes a TLS handshake cut short (a reset, or the peer closing while it
// ran), which libcurl reports as CURLE_SSL_CONNECT_ERROR. A certificate that does not verify, a
// refused scheme, a malformed address or a local failure are final.
bool transient(CURLcode result);

// A Retry-After value: seconds, or an HTTP date (a moment already past waits nothing).
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value);

// What a finished transfer gave: nothing, the server's error status, a stop asked by the sink,
// or the client's own description of what went wrong.
[[nodiscard]] std::expected<void, HttpFailure> outcome(CURLcode result, const Transfer& transfer);

}  // namespace tessovar::update::curl
