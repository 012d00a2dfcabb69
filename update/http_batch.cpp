/*
 * Runs several GETs at once on one curl multi handle. `start` gives each request its own easy
 * handle, set up the same way as a single client's. It records the Request's address on the
 * handle, so that a finished transfer can be traced back to its id. `step` first reports requests
 * that could not start. After that it runs the transfers and collects those curl marks done,
 * polling for up to `wait` when none finished. Every finished or stopped request is detached from
 * the multi handle and freed, so its id may be used again.
 */
#include "update/http_batch.hpp"

#include <curl/curl.h>

#include <map>

#include "update/curl_transfer.hpp"

namespace tessovar::update {

namespace {

// One request of the batch, where its callbacks can find it until it ends.
struct Request {
    std::size_t id;
    // The sink and transfer handed to `curl::set_up` are the ones inside this heap-held Request,
    // whose address does not move while the map owns it.
    BodySink sink;
    curl::Transfer transfer;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{nullptr, &curl_easy_cleanup};
};

}  // namespace

struct HttpBatch::State {
    HttpOptions options;
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi{nullptr, &curl_multi_cleanup};
    // Keyed by id. The `unique_ptr` keeps each Request at the address stored in its handle's
    // CURLOPT_PRIVATE.
    std::map<std::size_t, std::unique_ptr<Request>> requests;
    // Requests that could not even start, reported by the next step.
    std::vector<Ended> refused;

    // The easy handle leaves the multi handle before erasing the Request frees it.
    void drop(std::map<std::size_t, std::unique_ptr<Request>>::iterator found) {
        curl_multi_remove_handle(multi.get(), found->second->handle.get());
        requests.erase(found);
    }

    // Makes one `curl_multi_perform` pass, then drains every message. Messages other than done are
    // skipped; each done request is reported with its outcome and dropped at once.
    void move_on(std::vector<Ended>& ended) {
        int still_running = 0;
        curl_multi_perform(multi.get(), &still_running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Request* request = nullptr;
            // Gives back the Request pointer that `start` stored.
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
            ended.push_back({request->id, curl::outcome(message->data.result, request->transfer)});
            drop(requests.find(request->id));
        }
    }
};

// Copies only the client's options, not its connection. If `curl_multi_init` fails, every `start`
// is refused and `step` reports only those refusals.
HttpBatch::HttpBatch(const HttpClient& client) : state_(std::make_unique<State>()) {
    curl::init_once();
    state_->options = client.options();
    state_->multi.reset(curl_multi_init());
    if (state_->multi) {
        // Streams of one HTTP/2 connection where the server offers it; connections otherwise.
        curl_multi_setopt(state_->multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    }
}

// Remaining requests are detached and freed without any report.
HttpBatch::~HttpBatch() {
    while (!state_->requests.empty()) {
        state_->drop(state_->requests.begin());
    }
}

void HttpBatch::start(std::size_t id, const std::string& url, BodySink sink, const Resume* resume,
                      ResponseHead* head) {
    auto request = std::make_unique<Request>();
    request->id = id;
    request->sink = std::move(sink);
    // Without a multi handle no easy handle is made, so the request is refused.
    request->handle.reset(state_->multi ? curl_easy_init() : nullptr);
    if (!request->handle) {
        state_->refused.push_back(
            {id, std::unexpected(HttpFailure{HttpFailure::Kind::Transport, 0, "out of memory"})});
        return;
    }
    CURL* handle = request->handle.get();
    curl::set_up(handle, url, state_->options, request->sink, request->transfer, resume, head);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, request.get());
    // The first request learns whether the server multiplexes before the others open
    // connections of their own.
    curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    // On failure the Request, still owned locally, is freed on return, and only a refusal with the
    // out-of-memory message remains.
    if (curl_multi_add_handle(state_->multi.get(), handle) != CURLM_OK) {
        state_->refused.push_back(
            {id, std::unexpected(HttpFailure{HttpFailure::Kind::Transport, 0, "out of memory"})});
        return;
    }
    state_->requests.emplace(id, std::move(request));
}

void HttpBatch::stop(std::size_t id) {
    if (auto found = state_->requests.find(id); found != state_->requests.end()) {
        state_->drop(found);
    }
}

std::size_t HttpBatch::running() const {
    return state_->requests.size();
}

std::vector<HttpBatch::Ended> HttpBatch::step(std::chrono::milliseconds wait) {
    // Refusals are reported alone: when there are any, this step neither drives the network nor
    // waits.
    std::vector<Ended> ended = std::move(state_->refused);
    state_->refused.clear();
    if (!ended.empty() || !state_->multi) {
        return ended;
    }
    state_->move_on(ended);
    // The poll and the second pass happen only when the first pass ended nothing.
    if (ended.empty()) {
        // Waits even with nothing running, so that a `wake` from another thread is seen.
        curl_multi_poll(state_->multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        state_->move_on(ended);
    }
    return ended;
}

// Does nothing when the batch has no multi handle.
void HttpBatch::wake() {
    if (state_->multi) {
        curl_multi_wakeup(state_->multi.get());
    }
}

}  // namespace tessovar::update
