#include "tests/support/https_server.hpp"

// Debian's cpp-httplib is a compiled library built with OpenSSL; the server classes only match
// it when this is defined (the build passes it on from the package's pkg-config file). Windows
// builds take upstream's single header, without OpenSSL: their servers speak plain HTTP.
#if !defined(_WIN32) && !defined(CPPHTTPLIB_OPENSSL_SUPPORT)
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace tessovar::testing {

namespace {

using Route = std::function<void(const httplib::Request&, httplib::Response&)>;

const std::string kOctets = "application/octet-stream";
constexpr std::size_t kSlice = 16 * 1024;
constexpr std::size_t kNoCut = std::numeric_limits<std::size_t>::max();

// A strong validator that changes with the body's bytes, so a test replacing a file on a path
// makes an If-Range of the old one stale.
std::string strong_etag(const std::string& body) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, 64 bits
    for (unsigned char byte : body) {
        hash = (hash ^ byte) * 1099511628211ULL;
    }
    char text[40];
    char* end = std::to_chars(text, text + 20, hash, 16).ptr;
    *end++ = '-';
    end = std::to_chars(end, text + sizeof text, body.size(), 16).ptr;
    std::string etag = "\"";
    etag.append(text, end);
    etag += '"';
    return etag;
}

// A run of decimal digits; nothing for an empty, overlong or malformed one.
std::optional<std::size_t> decimal(std::string_view text) {
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The bytes of a body one response carries, and the status saying which they are.
struct Part {
    int status = 200;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// What a static server sends for a body of `size` bytes given the request's Range and If-Range.
Part choose_part(std::string_view range, const std::string& if_range, std::size_t size,
                 const std::string& etag) {
    const Part whole{200, 0, size};
    constexpr std::string_view kUnit = "bytes=";
    // A stale If-Range asks for the whole new body; several ranges at once are not worth a
    // multipart answer here, and RFC 9110 lets a server ignore Range.
    if (!range.starts_with(kUnit) || (!if_range.empty() && if_range != etag)) {
        return whole;
    }
    range.remove_prefix(kUnit.size());
    std::size_t dash = range.find('-');
    if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) {
        return whole;
    }
    std::optional<std::size_t> first = decimal(range.substr(0, dash));
    std::optional<std::size_t> last = decimal(range.substr(dash + 1));
    if (!first) {
        if (!last) {
            return whole;
        }
        std::size_t length = std::min(*last, size);
        return length == 0 ? Part{416, 0, 0} : Part{206, size - length, length};
    }
    if (*first >= size) {
        return {416, 0, 0};
    }
    std::size_t end = last ? std::min(*last, size - 1) : size - 1;
    if (end < *first) {
        return whole;
    }
    return {206, *first, end - *first + 1};
}

// How a body route sends its bytes.
struct Delivery {
    // Honour Range and If-Range, and say so with Accept-Ranges and an ETag.
    bool ranges = true;
    // Body bytes each response sends before the connection is dropped.
    std::size_t cut = kNoCut;
    // The pace of the body; 0 for as fast as the socket takes it.
    std::size_t bytes_per_second = 0;
};

// One thread per connection instead of cpp-httplib's fixed pool of eight: stalled and endless
// responses must never keep a test's other requests waiting in a queue.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        workers_.remove_if([](Worker& worker) {
            if (!worker.done->load()) {
                return false;
            }
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([work = std::move(work), done] {
            work();
            done->store(true);
        });
        workers_.push_back({std::move(thread), std::move(done)});
    }

    void shutdown() override {
        std::list<Worker> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (Worker& worker : workers) {
            worker.thread.join();
        }
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::list<Worker> workers_;
};

}  // namespace

struct TestServer::State {
    std::unique_ptr<httplib::Server> server;
    std::string scheme;
    int port = 0;
    std::thread listener;

    struct Failure {
        int left = 0;
        int status = 0;
        std::optional<int> retry_after;
    };
    // What arrived for one path and what went out for it.
    struct Seen {
        std::vector<std::string> ranges;
        std::vector<std::string> if_ranges;
        std::vector<std::chrono::steady_clock::time_point> times;
        std::uint64_t sent = 0;
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping = false;
    std::map<std::string, Route> routes;
    std::map<std::string, Failure> failures;
    // Routes that answer the next few requests of a path before its own route does.
    std::map<std::string, std::pair<int, Route>> firsts;
    std::map<std::string, Seen> seen;
    std::set<std::string> held;

    // Waits for `pause`; false when the server is being destroyed before it ends.
    bool sleep(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, pause, [this] { return stopping.load(); });
    }

    void set(const std::string& path, Route route) {
        std::lock_guard lock(mutex);
        routes[path] = std::move(route);
    }

    // Hands `size` body bytes for `path` to the socket, counting them once it took them all.
    bool send(const std::string& path, httplib::DataSink& sink, const char* data,
              std::size_t size) {
        if (!sink.write(data, size)) {
            return false;
        }
        std::lock_guard lock(mutex);
        seen[path].sent += size;
        return true;
    }

    // The one route behind serve, serve_without_ranges, cut_each and throttle.
    Route body_route(std::string body, Delivery how) {
        auto shared = std::make_shared<const std::string>(std::move(body));
        std::string etag = how.ranges ? strong_etag(*shared) : std::string();
        return [this, shared, etag, how](const httplib::Request& request,
                                         httplib::Response& response) {
            // cpp-httplib would cut the response again by the ranges it parsed, whatever the
            // status and with a wrong length past the body's end. The request is its own
            // non-const object, so emptying them here is sound.
            const_cast<httplib::Request&>(request).ranges.clear();
            const std::size_t size = shared->size();
            Part part = how.ranges ? choose_part(request.get_header_value("Range"),
                                                 request.get_header_value("If-Range"), size, etag)
                                   : Part{200, 0, size};
            response.status = part.status;
            if (how.ranges) {
                response.set_header("Accept-Ranges", "bytes");
                response.set_header("ETag", etag);
            }
            if (part.status == 206) {
                response.set_header("Content-Range",
                                    "bytes " + std::to_string(part.offset) + "-" +
                                        std::to_string(part.offset + part.length - 1) + "/" +
                                        std::to_string(size));
            } else if (part.status == 416) {
                response.set_header("Content-Range", "bytes */" + std::to_string(size));
            }
            if (part.length == 0) {
                // A content provider needs at least one byte to send.
                response.set_content(std::string(), kOctets);
                return;
            }
            const std::size_t limit = std::min(how.cut, part.length);
            const std::size_t pace_slice =
                std::clamp<std::size_t>(how.bytes_per_second / 20, 1, kSlice);
            const auto start = std::chrono::steady_clock::now();
            response.set_content_provider(
                part.length, kOctets,
                [this, shared, path = request.path, part, limit, how, pace_slice, start](
                    std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // Failing the provider makes cpp-httplib drop the connection mid-body.
                    if (offset >= limit) {
                        return false;
                    }
                    std::size_t slice = std::min(limit - offset, kSlice);
                    if (how.bytes_per_second > 0) {
                        slice = std::min(slice, pace_slice);
                        auto due = start + std::chrono::duration<double>(
                                               static_cast<double>(offset) /
                                               static_cast<double>(how.bytes_per_second));
                        auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                            due - std::chrono::steady_clock::now());
                        if (wait.count() > 0 && !sleep(wait)) {
                            return false;
                        }
                    }
                    return send(path, sink, shared->data() + part.offset + offset, slice);
                });
        };
    }

    void answer(const httplib::Request& request, httplib::Response& response) {
        Route route;
        std::optional<Failure> failure;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping.load() || !held.contains(request.path); });
            if (auto found = failures.find(request.path); found != failures.end()) {
                failure = found->second;
                if (--found->second.left == 0) {
                    failures.erase(found);
                }
            } else if (auto first = firsts.find(request.path); first != firsts.end()) {
                route = first->second.second;
                if (--first->second.first == 0) {
                    firsts.erase(first);
                }
            } else if (auto found = routes.find(request.path); found != routes.end()) {
                route = found->second;
            }
        }
        if (failure) {
            // No body, so cpp-httplib has nothing to cut by a Range the request may carry.
            response.status = failure->status;
            if (failure->retry_after) {
                response.set_header("Retry-After", std::to_string(*failure->retry_after));
            }
            return;
        }
        if (!route) {
            response.status = 404;
            return;
        }
        route(request, response);
    }

    void start(std::string scheme_name) {
        scheme = std::move(scheme_name);
        if (!server->is_valid()) {
            throw std::runtime_error("test server: cannot set up " + scheme);
        }
        server->new_task_queue = [] { return new ThreadPerConnection; };
        // An idle kept-alive connection holds its thread this long, and so the destructor too.
        server->set_keep_alive_timeout(1);
        // The first bytes of a stalled body must leave at once, not wait for an ACK.
        server->set_tcp_nodelay(true);
        server->set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response&) {
                std::lock_guard lock(mutex);
                Seen& record = seen[request.path];
                record.ranges.push_back(request.get_header_value("Range"));
                record.if_ranges.push_back(request.get_header_value("If-Range"));
                record.times.push_back(std::chrono::steady_clock::now());
                return httplib::Server::HandlerResponse::Unhandled;
            });
        // One catch-all route: cpp-httplib's patterns are regular expressions, test paths are not.
        server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            throw std::runtime_error("test server: cannot bind a port on 127.0.0.1");
        }
        listener = std::thread([this] { server->listen_after_bind(); });
        // stop() does nothing until the accept loop runs, so the destructor must not come first.
        while (!server->is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        server->stop();
        listener.join();
    }
};

TestServer::TestServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

TestServer::TestServer(TestServer&&) noexcept = default;

TestServer& TestServer::operator=(TestServer&& other) noexcept {
    if (this != &other) {
        TestServer old(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

TestServer::~TestServer() {
    if (state_) {
        state_->stop();
    }
}

#ifndef _WIN32
TestServer TestServer::https(const TestCertificates& certificates) {
    auto state = std::make_unique<State>();
    state->server = std::make_unique<httplib::SSLServer>(certificates.server_cert.c_str(),
                                                         certificates.server_key.c_str());
    state->start("https");
    return TestServer(std::move(state));
}
#endif

TestServer TestServer::http() {
    auto state = std::make_unique<State>();
    state->server = std::make_unique<httplib::Server>();
    state->start("http");
    return TestServer(std::move(state));
}

std::string TestServer::base_url() const {
    return state_->scheme + "://127.0.0.1:" + std::to_string(state_->port);
}

int TestServer::port() const {
    return state_->port;
}

void TestServer::serve(const std::string& path, std::string body) {
    state_->set(path, state_->body_route(std::move(body), {}));
}

void TestServer::serve_without_ranges(const std::string& path, std::string body) {
    state_->set(path, state_->body_route(std::move(body), {.ranges = false}));
}

void TestServer::status(const std::string& path, int code) {
    state_->set(path, [code](const httplib::Request&, httplib::Response& response) {
        response.status = code;
    });
}

void TestServer::redirect(const std::string& path, const std::string& location) {
    state_->set(path, [location](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(location, 302);
    });
}

void TestServer::stall_after(const std::string& path, std::string body, std::size_t bytes,
                             std::chrono::milliseconds pause) {
    auto shared = std::make_shared<const std::string>(std::move(body));
    bytes = std::min(bytes, shared->size());
    State* state = state_.get();
    state_->set(path, [state, path, shared, bytes, pause](const httplib::Request&,
                                                          httplib::Response& response) {
        response.set_content_provider(
            shared->size(), kOctets,
            [state, path, shared, bytes, pause](std::size_t offset, std::size_t,
                                                httplib::DataSink& sink) {
                // Offsets only grow, so the pause happens once, right at the stall point.
                if (offset == bytes && !state->sleep(pause)) {
                    return false;
                }
                std::size_t end = offset < bytes ? bytes : shared->size();
                return state->send(path, sink, shared->data() + offset,
                                   std::min(end - offset, kSlice));
            });
    });
}

void TestServer::cut_after(const std::string& path, std::string body, std::size_t bytes) {
    auto shared = std::make_shared<const std::string>(std::move(body));
    bytes = std::min(bytes, shared->size());
    State* state = state_.get();
    state_->set(path, [state, path, shared, bytes](const httplib::Request&,
                                                   httplib::Response& response) {
        response.set_content_provider(
            shared->size(), kOctets,
            [state, path, shared, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Failing the provider makes cpp-httplib drop the connection mid-body.
                if (offset >= bytes) {
                    return false;
                }
                return state->send(path, sink, shared->data() + offset,
                                   std::min(bytes - offset, kSlice));
            });
    });
}

void TestServer::stall_before_head(const std::string& path, std::chrono::milliseconds pause,
                                   std::string body) {
    State* state = state_.get();
    Route late = state_->body_route(std::move(body), {});
    state_->set(path,
                [state, late, pause](const httplib::Request& request, httplib::Response& response) {
                    if (!state->sleep(pause)) {
                        response.status = 503;
                        return;
                    }
                    late(request, response);
                });
}

void TestServer::endless(const std::string& path) {
    auto block = std::make_shared<const std::string>(kSlice, 'x');
    State* state = state_.get();
    state_->set(path, [state, path, block](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(kOctets, [state, path, block](
                                                           std::size_t, httplib::DataSink& sink) {
            // A failed write means the client went away; either way the response ends.
            return !state->stopping.load() && state->send(path, sink, block->data(), block->size());
        });
    });
}

void TestServer::cut_each(const std::string& path, std::string body, std::size_t bytes,
                          bool ranges) {
    state_->set(path, state_->body_route(std::move(body), {.ranges = ranges, .cut = bytes}));
}

void TestServer::throttle(const std::string& path, std::string body, std::size_t bytes_per_second) {
    state_->set(path, state_->body_route(std::move(body), {.bytes_per_second = bytes_per_second}));
}

void TestServer::cut_first(const std::string& path, int times, std::string body, std::size_t bytes,
                           bool ranges) {
    Route cut = state_->body_route(std::move(body), {.ranges = ranges, .cut = bytes});
    std::lock_guard lock(state_->mutex);
    if (times > 0) {
        state_->firsts[path] = {times, std::move(cut)};
    } else {
        state_->firsts.erase(path);
    }
}

void TestServer::fail_first(const std::string& path, int times, int status,
                            std::optional<int> retry_after_seconds) {
    std::lock_guard lock(state_->mutex);
    if (times > 0) {
        state_->failures[path] = {times, status, retry_after_seconds};
    } else {
        state_->failures.erase(path);
    }
}

void TestServer::hold(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->held.insert(path);
}

void TestServer::release(const std::string& path) {
    {
        std::lock_guard lock(state_->mutex);
        state_->held.erase(path);
    }
    state_->wake.notify_all();
}

int TestServer::requests(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->seen.find(path);
    return found == state_->seen.end() ? 0 : static_cast<int>(found->second.times.size());
}

std::vector<std::string> TestServer::range_headers(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->seen.find(path);
    return found == state_->seen.end() ? std::vector<std::string>() : found->second.ranges;
}

std::vector<std::string> TestServer::if_range_headers(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->seen.find(path);
    return found == state_->seen.end() ? std::vector<std::string>() : found->second.if_ranges;
}

std::vector<std::chrono::steady_clock::time_point> TestServer::request_times(
    const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->seen.find(path);
    return found == state_->seen.end() ? std::vector<std::chrono::steady_clock::time_point>()
                                       : found->second.times;
}

std::uint64_t TestServer::bytes_sent(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->seen.find(path);
    return found == state_->seen.end() ? 0 : found->second.sent;
}

}  // namespace tessovar::testing
