#pragma once

#include "tests/support/tls.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessovar::testing {

// An HTTP(S) server on 127.0.0.1 (port picked by the system) that answers each path the way a
// test told it to, including the ways real servers misbehave. It runs on its own threads, and
// destroying it ends every response still in progress, paused ones included (a client still
// holding an idle kept-alive connection delays it by up to a second, so end clients first).
// Bodies go out as application/octet-stream, so they are never compressed on the way.
//
// Routes that honour ranges answer like a static server: 200 with Accept-Ranges: bytes and a
// strong ETag of the body; a single "bytes=N-", "bytes=N-M" or "bytes=-N" gets 206 with that part
// and Content-Range, one starting past the end 416; an If-Range other than the ETag (or several
// ranges at once) gets 200 with the whole body. stall_after and cut_after leave ranges to
// cpp-httplib: 206 with the asked part, but no Accept-Ranges, no ETag and no If-Range. cpp-httplib
// answers a Range header it cannot parse (or "bytes=5-3") with 416 before any route sees the
// request, so such requests are neither counted nor observed.
class TestServer {
public:
#ifndef _WIN32
    // A server speaking HTTPS with the given server certificate and key (not on Windows, whose
    // test programs have no OpenSSL).
    static TestServer https(const TestCertificates& certificates);
#endif
    // A server speaking plain HTTP.
    static TestServer http();

    TestServer(TestServer&&) noexcept;
    TestServer& operator=(TestServer&&) noexcept;
    ~TestServer();

    // "https://127.0.0.1:PORT" or "http://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    // The port it listens on.
    int port() const;

    // Answers `path` with exactly these bytes (Content-Length set), honouring ranges.
    void serve(const std::string& path, std::string body);
    // Answers `path` with 200 and the whole body whatever the request asks, like a server that
    // knows nothing of ranges: no Accept-Ranges, no ETag.
    void serve_without_ranges(const std::string& path, std::string body);
    // Answers `path` with this status code and an empty body.
    void status(const std::string& path, int code);
    // Answers `path` with 302 and this Location.
    void redirect(const std::string& path, const std::string& location);
    // Sends the head with the full Content-Length and the first `bytes` bytes, then nothing for
    // `pause`, then the rest (a Range request starting past `bytes` is not paused).
    void stall_after(const std::string& path, std::string body, std::size_t bytes,
                     std::chrono::milliseconds pause);
    // Sends the head with the full Content-Length and the first `bytes` bytes, then closes the
    // connection.
    void cut_after(const std::string& path, std::string body, std::size_t bytes);
    // Reads the request and sends nothing for `pause`, then answers with `body` like serve.
    void stall_before_head(const std::string& path, std::chrono::milliseconds pause,
                           std::string body = {});
    // Answers 200 with a chunked body that never ends, until the client goes away.
    void endless(const std::string& path);
    // Each response sends the head with the Content-Length it promises (the whole body, or the
    // asked part) and at most `bytes` of the body, then closes the connection; one promising no
    // more than `bytes` is sent whole, so a client resuming with ranges gets there in the end.
    // With `ranges` it answers like serve, without like serve_without_ranges.
    void cut_each(const std::string& path, std::string body, std::size_t bytes, bool ranges);
    // Like serve, with the body going out in small slices at about `bytes_per_second`.
    void throttle(const std::string& path, std::string body, std::size_t bytes_per_second);

    // The next `times` responses for `path` come as cut_each would send them; the ones after
    // get the route of `path`.
    void cut_first(const std::string& path, int times, std::string body, std::size_t bytes,
                   bool ranges);
    // The next `times` requests for `path` get `status`, an empty body and, when given,
    // Retry-After; the ones after get the route of `path`, whether set before or after this call.
    void fail_first(const std::string& path, int times, int status,
                    std::optional<int> retry_after_seconds = std::nullopt);

    // Requests for `path` wait, whatever they are to be answered with, until `release` (or the
    // server's end): a test decides the moment one of them is answered.
    void hold(const std::string& path);
    void release(const std::string& path);

    // How many requests for `path` arrived so far, whatever they were answered with.
    int requests(const std::string& path) const;
    // The Range header of each request for `path` in arrival order, "" where there was none.
    std::vector<std::string> range_headers(const std::string& path) const;
    // The If-Range header of each request for `path` in arrival order, "" where there was none.
    std::vector<std::string> if_range_headers(const std::string& path) const;
    // When each request for `path` arrived, in order.
    std::vector<std::chrono::steady_clock::time_point> request_times(const std::string& path) const;
    // Body bytes of all responses for `path` so far that the socket took.
    std::uint64_t bytes_sent(const std::string& path) const;

private:
    struct State;
    explicit TestServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tessovar::testing
