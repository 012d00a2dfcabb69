#include "tests/support/nginx.hpp"
#include "tests/support/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessovar::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr int kAttempts = 5;

// A port nobody listens on right now; someone may take it before nginx does, hence the retries.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("nginx: socket failed");
    }
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    if (!ok) {
        throw std::runtime_error("nginx: cannot find a free port");
    }
    return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address = loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// nginx takes double-quoted strings; the paths here are ours or a test's, never hostile.
std::string quoted(const fs::path& path) {
    std::string text = fs::absolute(path).string();
    if (text.find_first_of("\"\\$") != std::string::npos) {
        throw std::runtime_error("nginx: unsupported characters in path " + text);
    }
    return '"' + text + '"';
}

}  // namespace

NginxServer::NginxServer(const fs::path& root, const TestCertificates& certificates, bool http2,
                         NginxLimits limits)
    : certificates_(certificates), http2_(http2), limits_(limits) {
    start(root);
}

NginxServer::NginxServer(const fs::path& root) {
    start(root);
}

NginxServer::~NginxServer() {
    stop();
}

std::string NginxServer::base_url() const {
    return (certificates_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::string NginxServer::log() const {
    return read_text(folder_ / "error.log") + read_text(folder_ / "output.log");
}

std::string NginxServer::access_log() const {
    return read_text(folder_ / "access.log");
}

void NginxServer::start(const fs::path& root) {
    const fs::path& dir = folder_.path();
    fs::create_directories(dir / "temp");
    auto in_folder = [&](const char* name) { return quoted(dir / name); };
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        port_ = free_port();
        // Every path nginx would otherwise take from its build (under /var) points into our
        // folder, so it runs beside a system nginx and without root. With no master process
        // there are no workers to switch to another user, so files readable by us are served.
        std::vector<std::string> lines = {
            "daemon off;",
            "master_process off;",
            "pid " + in_folder("nginx.pid") + ";",
            "lock_file " + in_folder("nginx.lock") + ";",
            "error_log " + in_folder("error.log") + " warn;",
            "events { worker_connections 256; }",
            "http {",
            "  access_log " + in_folder("access.log") + ";",
            "  client_body_temp_path " + in_folder("temp/body") + ";",
            "  proxy_temp_path " + in_folder("temp/proxy") + ";",
            "  fastcgi_temp_path " + in_folder("temp/fastcgi") + ";",
            "  uwsgi_temp_path " + in_folder("temp/uwsgi") + ";",
            "  scgi_temp_path " + in_folder("temp/scgi") + ";",
            "  default_type application/octet-stream;",
            "  limit_conn_zone $binary_remote_addr zone=per_client:1m;",
            "  server {",
            "    listen 127.0.0.1:" + std::to_string(port_) +
                (!certificates_ ? ";"
                 : http2_       ? " ssl http2;"
                                : " ssl;"),
            "    server_name localhost;",
            "    root " + quoted(root) + ";",
        };
        if (limits_.requests_per_client > 0) {
            lines.push_back("    limit_conn per_client " +
                            std::to_string(limits_.requests_per_client) + ";");
        }
        if (limits_.bytes_per_second > 0) {
            lines.push_back("    limit_rate " + std::to_string(limits_.bytes_per_second) + ";");
        }
        if (certificates_) {
            lines.push_back("    ssl_certificate " + quoted(certificates_->server_cert) + ";");
            lines.push_back("    ssl_certificate_key " + quoted(certificates_->server_key) + ";");
        }
        lines.insert(lines.end(), {"  }", "}"});
        std::string config;
        for (const std::string& line : lines) {
            config += line + "\n";
        }
        write_text(dir / "nginx.conf", config);
        if (launch_and_wait()) {
            return;
        }
        std::string text = log();
        if (text.find("Address already in use") == std::string::npos) {
            throw std::runtime_error("nginx did not start:\n" + text);
        }
    }
    throw std::runtime_error("nginx found no free port:\n" + log());
}

bool NginxServer::launch_and_wait() {
    const fs::path& dir = folder_.path();
    // A fresh log per attempt, so a failure shows only its own cause.
    fs::remove(dir / "nginx.pid");
    fs::remove(dir / "error.log");
    std::string prefix = dir.string() + "/";
    std::string config = (dir / "nginx.conf").string();
    std::string startup_log = (dir / "error.log").string();
    std::string output = (dir / "output.log").string();
    std::vector<char*> argv = {const_cast<char*>(kNginx),
                               const_cast<char*>("-p"),
                               prefix.data(),
                               const_cast<char*>("-c"),
                               config.data(),
                               const_cast<char*>("-e"),
                               startup_log.data(),
                               nullptr};
    pid_t parent = ::getpid();

    pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("nginx: fork failed");
    }
    if (child == 0) {
        // Only async-signal-safe calls from here to exec: the parent has other threads.
        // A crashed or killed test must not leave nginx holding a port.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(126);
        }
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
            ::_exit(126);
        }
        // Sockets of the test's own servers must not live on inside nginx.
        ::close_range(3, ~0U, 0);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(kNginx, argv.data());
        ::_exit(127);
    }
    pid_ = child;

    // Its pid file is written after the listening socket is open, so a pid file naming our child
    // means the port is nginx's and not someone else's that happened to answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string expected = std::to_string(child);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            pid_ = -1;
            return false;
        }
        std::string written = read_text(dir / "nginx.pid");
        if (written.starts_with(expected + "\n") && accepts_connections(port_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop();
    throw std::runtime_error("nginx did not answer in time:\n" + log());
}

void NginxServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
}

}  // namespace tessovar::testing
