#include "update/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

#include "update/product.hpp"

namespace tessovar::update {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool starts_with_https(std::string_view base) {
    constexpr std::string_view kScheme = "https://";
    if (base.size() < kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = base[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kScheme[i]) {
            return false;
        }
    }
    return true;
}

// libcurl wants its global set-up once, before the first handle, from one thread.
void init_curl_once() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// What the callbacks of one transfer share.
struct Transfer {
    const HttpLimits* limits;
    const BodySink* sink;
    CURL* handle;
    Clock::time_point started = Clock::now();
    Clock::time_point last_data = Clock::now();
    bool head_seen = false;
    bool stopped_by_sink = false;
    std::string timeout_message;
};

size_t on_header(char*, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->head_seen = true;
    transfer->last_data = Clock::now();
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_data = Clock::now();
    if (!(*transfer->sink)({data, size * count})) {
        transfer->stopped_by_sink = true;
        return 0;
    }
    return size * count;
}

// The head and per-read limits have no libcurl option of their own; the progress callback
// runs at least once a second and enforces them.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    const HttpLimits& limits = *transfer->limits;
    auto now = Clock::now();
    if (!transfer->head_seen && limits.head > 0ms) {
        curl_off_t connected_us = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_PRETRANSFER_TIME_T, &connected_us);
        if (connected_us > 0 &&
            now - transfer->started > std::chrono::microseconds(connected_us) + limits.head) {
            transfer->timeout_message =
                fmt::format("no response within {} s", limits.head.count() / 1000);
            return 1;
        }
    }
    if (transfer->head_seen && limits.read > 0ms && now - transfer->last_data > limits.read) {
        transfer->timeout_message =
            fmt::format("no data for {} s", limits.read.count() / 1000);
        return 1;
    }
    return 0;
}

}  // namespace

struct HttpClient::Connection {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{nullptr, &curl_easy_cleanup};
};

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), connection_(std::make_unique<Connection>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpOptions check_options(std::string_view base) {
    return HttpOptions{.https_only = starts_with_https(base), .limits = {.whole = 6s}};
}

HttpOptions download_options(std::string_view base) {
    return HttpOptions{.https_only = starts_with_https(base),
                       .limits = {.connect = 10s, .head = 30s, .read = 30s}};
}

std::expected<void, HttpFailure> HttpClient::get(const std::string& url,
                                                 const BodySink& sink) const {
    init_curl_once();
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
    CURL* curl = handle.get();
    Transfer transfer{.limits = &options_.limits, .sink = &sink, .handle = curl};
    char error_text[CURL_ERROR_SIZE] = {};
    const char* protocols = options_.https_only ? "https" : "http,https";
    std::string agent = fmt::format("tessovar-launcher/{}", kLauncherVersion);

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.ca_file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file->c_str());
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Bodies come in pieces of up to 64 KiB, the size the downloads hash and write at once.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (options_.limits.whole > 0ms) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.limits.whole.count()));
    }
    if (options_.limits.connect > 0ms) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options_.limits.connect.count()));
    }

    CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        return {};
    }
    if (transfer.stopped_by_sink) {
        return std::unexpected(HttpFailure{HttpFailure::Kind::Stopped, 0, {}});
    }
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return std::unexpected(
            HttpFailure{HttpFailure::Kind::Status, static_cast<std::uint16_t>(status), {}});
    }
    std::string message = !transfer.timeout_message.empty() ? transfer.timeout_message
                          : error_text[0] != '\0'            ? std::string(error_text)
                                                             : curl_easy_strerror(result);
    return std::unexpected(HttpFailure{HttpFailure::Kind::Transport, 0, std::move(message)});
}

}  // namespace tessovar::update
