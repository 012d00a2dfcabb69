#include "bench/https_site.hpp"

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
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "bench/harness.hpp"

namespace tessovar::bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr int kAttempts = 5;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw BenchError("cannot write " + path.string());
    }
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on right now; someone may take it before nginx does, hence the retries.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw BenchError("nginx: socket failed");
    }
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    if (!ok) {
        throw BenchError("nginx: cannot find a free port");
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

// nginx takes double-quoted strings; the paths are our scratch folder's, never hostile.
std::string quoted(const fs::path& path) {
    std::string text = fs::absolute(path).string();
    if (text.find_first_of("\"\\$") != std::string::npos) {
        throw BenchError("nginx: unsupported characters in path " + text);
    }
    return '"' + text + '"';
}

void openssl(const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    run_measured(args, "/dev/null", folder / "openssl.log");
}

}  // namespace

Certificates make_certificates(const fs::path& folder) {
    Certificates made{.ca = folder / "ca.pem",
                      .server_cert = folder / "server.pem",
                      .server_key = folder / "server.key"};
    const fs::path ca_key = folder / "ca.key";
    const fs::path request = folder / "server.csr";
    const fs::path extensions = folder / "server.ext";
    // P-256 keys: the handshake costs both clients the same and little.
    openssl(folder,
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", ca_key.string(), "-out", made.ca.string(), "-days", "2", "-subj",
             "/CN=TESSOVAR bench CA", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(folder, {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-nodes", "-keyout", made.server_key.string(), "-out", request.string(),
                     "-subj", "/CN=127.0.0.1"});
    // A leaf for the address the clients dial; they check the name against subjectAltName.
    write_text(extensions,
               "basicConstraints=critical,CA:FALSE\n"
               "keyUsage=critical,digitalSignature\n"
               "extendedKeyUsage=serverAuth\n"
               "subjectAltName=IP:127.0.0.1\n");
    openssl(folder, {"x509", "-req", "-in", request.string(), "-CA", made.ca.string(), "-CAkey",
                     ca_key.string(), "-set_serial", "2", "-days", "2", "-extfile",
                     extensions.string(), "-out", made.server_cert.string()});
    openssl(folder, {"verify", "-CAfile", made.ca.string(), made.server_cert.string()});
    return made;
}

HttpsSite::HttpsSite(const fs::path& root, const Certificates& certificates, const fs::path& folder)
    : folder_(folder) {
    fs::create_directories(folder_ / "temp");
    try {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            port_ = free_port();
            write_config(root, certificates);
            if (launch_and_wait()) {
                return;
            }
            std::string text = log();
            if (text.find("Address already in use") == std::string::npos) {
                throw BenchError("nginx did not start:\n" + text);
            }
        }
        throw BenchError("nginx found no free port:\n" + log());
    } catch (...) {
        // No destructor runs for a half-made object: an interrupt while waiting for the
        // port must still stop nginx.
        stop();
        throw;
    }
}

HttpsSite::~HttpsSite() {
    stop();
}

std::string HttpsSite::base_url() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::string HttpsSite::log() const {
    return read_text(folder_ / "error.log") + read_text(folder_ / "output.log");
}

void HttpsSite::write_config(const fs::path& root, const Certificates& certificates) {
    auto in_folder = [&](const char* name) { return quoted(folder_ / name); };
    // Every path nginx would otherwise take from its build (under /var) points into our
    // folder, so it runs beside a system nginx and without root. No access log: its writes
    // would be charged to whichever client is being timed.
    std::vector<std::string> lines = {
        "daemon off;",
        "master_process off;",
        "pid " + in_folder("nginx.pid") + ";",
        "lock_file " + in_folder("nginx.lock") + ";",
        "error_log " + in_folder("error.log") + " warn;",
        "events { worker_connections 256; }",
        "http {",
        "  access_log off;",
        "  client_body_temp_path " + in_folder("temp/body") + ";",
        "  proxy_temp_path " + in_folder("temp/proxy") + ";",
        "  fastcgi_temp_path " + in_folder("temp/fastcgi") + ";",
        "  uwsgi_temp_path " + in_folder("temp/uwsgi") + ";",
        "  scgi_temp_path " + in_folder("temp/scgi") + ";",
        "  default_type application/octet-stream;",
        "  server {",
        "    listen 127.0.0.1:" + std::to_string(port_) + " ssl;",
        "    server_name localhost;",
        "    root " + quoted(root) + ";",
        "    ssl_certificate " + quoted(certificates.server_cert) + ";",
        "    ssl_certificate_key " + quoted(certificates.server_key) + ";",
        "    location / { try_files $uri =404; }",
        "  }",
        "}",
    };
    std::string config;
    for (const std::string& line : lines) {
        config += line + "\n";
    }
    write_text(folder_ / "nginx.conf", config);
}

bool HttpsSite::launch_and_wait() {
    // A fresh log per attempt, so a failure shows only its own cause.
    fs::remove(folder_ / "nginx.pid");
    fs::remove(folder_ / "error.log");
    std::string prefix = folder_.string() + "/";
    std::string config = (folder_ / "nginx.conf").string();
    std::string startup_log = (folder_ / "error.log").string();
    std::string output = (folder_ / "output.log").string();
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
        throw BenchError("nginx: fork failed");
    }
    if (child == 0) {
        // Should the benchmark be killed outright, nginx must not keep the port and the files.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(126);
        }
        // A process group of its own: Ctrl-C reaches the benchmark, which stops nginx itself
        // after the scratch folder's last use.
        ::setpgid(0, 0);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
            ::_exit(126);
        }
        ::close_range(3, ~0U, 0);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // An ignored signal stays ignored across exec; nginx expects the default.
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(kNginx, argv.data());
        ::_exit(127);
    }
    pid_ = child;

    // The pid file is written after the listening socket is open, so a pid file naming our
    // child means the port is nginx's and not someone else's that happened to answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string expected = std::to_string(child);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            pid_ = -1;
            return false;
        }
        if (read_text(folder_ / "nginx.pid").starts_with(expected + "\n") &&
            accepts_connections(port_)) {
            return true;
        }
        check_interrupted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop();
    throw BenchError("nginx did not answer in time:\n" + log());
}

void HttpsSite::stop() {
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

}  // namespace tessovar::bench
