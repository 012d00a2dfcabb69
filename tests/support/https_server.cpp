#include "tests/support/https_server.hpp"

// Debian's cpp-httplib is a compiled library built with OpenSSL; the server classes only match
// it when this is defined (the build passes it on from the package's pkg-config file).
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tessovar::testing {

namespace {

using Route = std::function<void(const httplib::Request&, httplib::Response&)>;

const std::string kOctets = "application/octet-stream";
constexpr std::size_t kSlice = 16 * 1024;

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

    void answer(const httplib::Request& request, httplib::Response& response) {
        Route route;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping.load() || !held.contains(request.path); });
            if (auto found = routes.find(request.path); found != routes.end()) {
                route = found->second;
            }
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

TestServer TestServer::https(const TestCertificates& certificates) {
    auto state = std::make_unique<State>();
    state->server = std::make_unique<httplib::SSLServer>(certificates.server_cert.c_str(),
                                                         certificates.server_key.c_str());
    state->start("https");
    return TestServer(std::move(state));
}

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
    auto shared = std::make_shared<const std::string>(std::move(body));
    state_->set(path, [shared](const httplib::Request&, httplib::Response& response) {
        response.set_content(*shared, kOctets);
    });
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
    auto shared = std::make_shared<const std::string>(std::move(body));
    State* state = state_.get();
    state_->set(path, [state, shared, pause](const httplib::Request&, httplib::Response& response) {
        if (!state->sleep(pause)) {
            response.status = 503;
            return;
        }
        response.set_content(*shared, kOctets);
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
