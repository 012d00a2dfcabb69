#pragma once

#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tessovar::testing {

// What nginx holds each client to, as a host that sheds load does.
struct NginxLimits {
    // Requests of one client address served at once (limit_conn); those beyond are answered
    // 503. 0: no limit.
    int requests_per_client = 0;
    // Bytes per second of each response (limit_rate). 0: no limit.
    std::size_t bytes_per_second = 0;
};

// A real nginx (/usr/sbin/nginx) serving a folder as a static site on 127.0.0.1, the way the
// update server works in real life. It runs as a child process in the foreground with its
// configuration, logs and temp files in a folder of its own, and is ready once constructed.
// The child is killed if the thread that started it ends, so create it where it is used.
class NginxServer {
public:
    // Serves `root` over HTTPS with the given server certificate and key, offering HTTP/2 to
    // clients that ask for it when `http2`, under `limits`; throws with nginx's log when it does
    // not start.
    NginxServer(const std::filesystem::path& root, const TestCertificates& certificates,
                bool http2 = false, NginxLimits limits = {});
    // Serves `root` over plain HTTP; throws with nginx's log when it does not start.
    explicit NginxServer(const std::filesystem::path& root);
    // Stops nginx: SIGTERM, then SIGKILL if it lingers.
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // "https://127.0.0.1:PORT" or "http://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    // The port it listens on.
    int port() const { return port_; }
    // What nginx logged so far (errors and warnings), for failure messages.
    std::string log() const;
    // One line per request answered so far, with its protocol ("GET /path HTTP/2.0").
    std::string access_log() const;

private:
    void start(const std::filesystem::path& root);
    bool launch_and_wait();
    void stop();

    std::optional<TestCertificates> certificates_;
    bool http2_ = false;
    NginxLimits limits_;
    TempDir folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tessovar::testing
