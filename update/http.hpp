#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/retry_policy.hpp"

namespace tessovar::update {

// Time limits of one request; zero means none.
struct HttpLimits {
    std::chrono::milliseconds whole{0};    // from sending to the end of the body
    std::chrono::milliseconds connect{0};  // until the connection stands
    std::chrono::milliseconds head{0};     // from the connection until the response head
    std::chrono::milliseconds read{0};     // between two pieces of the body
};

struct HttpOptions {
    bool https_only = true;  // for the request and every redirect
    HttpLimits limits;
    // Certificates to trust instead of the system's store (tests bring their own CA).
    std::optional<std::filesystem::path> ca_file;
    // How a request that failed in a way that may pass is asked again.
    RetryPolicy retry;
};

// The limits of an update check: 6 s for each whole request; the check's repeats.
HttpOptions check_options(std::string_view base);
// The limits of downloads: 10 s to connect, 30 s for the head, 30 s per read; their repeats.
HttpOptions download_options(std::string_view base);

// Why a request gave no body.
struct HttpFailure {
    enum class Kind { Status, Transport, Stopped };
    Kind kind;
    std::uint16_t status = 0;  // Status: 4xx or 5xx
    std::string message;       // Transport: the client's own description
    // What may pass by itself: a connection that failed, broke or went quiet, and the statuses
    // of a server that is busy or briefly broken. A certificate that does not verify, a
    // redirect to a plain address, a missing file or a refusal stay as they are when asked again.
    bool transient = false;
    std::optional<std::chrono::seconds> retry_after;  // Status: the server's Retry-After
};

// What a response said about itself before its body: the final one, after any redirects.
struct ResponseHead {
    std::uint16_t status = 0;
    std::string etag;
    std::string last_modified;
    bool accepts_ranges = false;
    std::optional<std::uint64_t> range_start;  // a 206's Content-Range: where its part begins
    std::optional<std::chrono::seconds> retry_after;

    // The validator that lets a later request continue this body: the ETag unless it is weak,
    // else Last-Modified; empty when the response gave neither.
    std::string validator() const;
};

// A request that continues a body whose first `from` bytes are already held: it asks for the
// rest, and with If-Range for the rest of that same body only (otherwise the whole new one).
struct Resume {
    std::uint64_t from = 0;
    std::string validator;
};

// Receives the body piece by piece; returning false stops the transfer.
using BodySink = std::function<bool(std::string_view piece)>;

// A GET-only HTTP client; TLS certificates are always verified. One client keeps its
// connection between requests, so a download of many files pays for one TLS handshake.
// Not for use from two threads at once.
class HttpClient {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    // `head`, when given, is filled in as the response arrives: it is whole before the first
    // piece of the body reaches `sink`.
    [[nodiscard]] std::expected<void, HttpFailure> get(const std::string& url, const BodySink& sink,
                                                       const Resume* resume = nullptr,
                                                       ResponseHead* head = nullptr) const;

    const HttpOptions& options() const { return options_; }

private:
    struct Connection;
    HttpOptions options_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace tessovar::update
