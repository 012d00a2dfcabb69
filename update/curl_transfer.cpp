#include "update/curl_transfer.hpp"

#include <fmt/format.h>

#include "update/product.hpp"

namespace tessovar::update::curl {

namespace {

using Clock = Transfer::Clock;
using namespace std::chrono_literals;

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
        transfer->timeout_message = fmt::format("no data for {} s", limits.read.count() / 1000);
        return 1;
    }
    return 0;
}

}  // namespace

void init_once() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

void set_up(CURL* curl, const std::string& url, const HttpOptions& options, const BodySink& sink,
            Transfer& transfer) {
    transfer.limits = &options.limits;
    transfer.sink = &sink;
    transfer.handle = curl;
    transfer.started = Clock::now();
    transfer.last_data = transfer.started;
    const char* protocols = options.https_only ? "https" : "http,https";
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
    if (options.ca_file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file->c_str());
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Bodies come in pieces of up to 64 KiB, the size the downloads hash and write at once.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (options.limits.whole > 0ms) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limits.whole.count()));
    }
    if (options.limits.connect > 0ms) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.limits.connect.count()));
    }
}

std::expected<void, HttpFailure> outcome(CURLcode result, const Transfer& transfer) {
    if (result == CURLE_OK) {
        return {};
    }
    if (transfer.stopped_by_sink) {
        return std::unexpected(HttpFailure{HttpFailure::Kind::Stopped, 0, {}});
    }
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        return std::unexpected(
            HttpFailure{HttpFailure::Kind::Status, static_cast<std::uint16_t>(status), {}});
    }
    std::string message = !transfer.timeout_message.empty() ? transfer.timeout_message
                          : transfer.error_text[0] != '\0'  ? std::string(transfer.error_text)
                                                            : curl_easy_strerror(result);
    return std::unexpected(HttpFailure{HttpFailure::Kind::Transport, 0, std::move(message)});
}

}  // namespace tessovar::update::curl
