/*
 * Provides the single-connection HTTP client and the two option presets, one for update checks and
 * one for downloads. The client's curl handle is created on its first `get` and kept afterwards.
 * Each later request resets it, so every call starts from default options while the open
 * connection is reused. Setting up a request and turning its result into `HttpFailure` is left to
 * the shared `curl` helpers.
 */
#include "update/http.hpp"

#include <curl/curl.h>

#include <memory>

#include "platform/unicode.hpp"
#include "update/curl_transfer.hpp"

namespace tessovar::update {

namespace {

using namespace std::chrono_literals;

bool starts_with_https(std::string_view base) {
    return unicode::ascii_lower(base.substr(0, 8)) == "https://";
}

}  // namespace

// Starts empty; the handle is freed with `curl_easy_cleanup` when the client goes.
struct HttpClient::Connection {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{nullptr, &curl_easy_cleanup};
};

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), connection_(std::make_unique<Connection>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpOptions check_options(std::string_view base) {
    return HttpOptions{.https_only = starts_with_https(base),
                       .limits = {.whole = 6s},
                       .ca_file = std::nullopt,
                       .retry = RetryPolicy::checks()};
}

HttpOptions download_options(std::string_view base) {
    return HttpOptions{.https_only = starts_with_https(base),
                       .limits = {.connect = 10s, .head = 30s, .read = 30s},
                       .ca_file = std::nullopt,
                       .retry = RetryPolicy::downloads()};
}

// Worked example: ETag `W/"x"` with a Last-Modified set returns the Last-Modified; ETag `"x"`
// returns `"x"`.
std::string ResponseHead::validator() const {
    if (!etag.empty() && !etag.starts_with("W/")) {
        return etag;
    }
    return last_modified;
}

std::expected<void, HttpFailure> HttpClient::get(const std::string& url, const BodySink& sink,
                                                 const Resume* resume, ResponseHead* head) const {
    // Global curl setup has to come before the first `curl_easy_init`.
    curl::init_once();
    auto& handle = connection_->handle;
    if (!handle) {
        handle.reset(curl_easy_init());
        if (!handle) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::Transport, 0, "out of memory"});
        }
    } else {
        // Every option back to its default; the open connection and TLS session stay.
        curl_easy_reset(handle.get());
    }
    // The transfer lives only for this call, and `outcome` reads it after `curl_easy_perform`
    // returns.
    curl::Transfer transfer;
    curl::set_up(handle.get(), url, options_, sink, transfer, resume, head);
    return curl::outcome(curl_easy_perform(handle.get()), transfer);
}

}  // namespace tessovar::update
