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
};

// The limits of an update check: 6 s for each whole request.
HttpOptions check_options(std::string_view base);
// The limits of downloads: 10 s to connect, 30 s for the head, 30 s per read.
HttpOptions download_options(std::string_view base);

// Why a request gave no body.
struct HttpFailure {
    enum class Kind { Status, Transport, Stopped };
    Kind kind;
    std::uint16_t status = 0;  // Status: 4xx or 5xx
    std::string message;       // Transport: the client's own description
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

    [[nodiscard]] std::expected<void, HttpFailure> get(const std::string& url,
                                                       const BodySink& sink) const;

    const HttpOptions& options() const { return options_; }

private:
    struct Connection;
    HttpOptions options_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace tessovar::update
