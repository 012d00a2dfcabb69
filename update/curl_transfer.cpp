/*
 * Prepares one libcurl easy handle for a GET and reads back how the transfer ended. set_up points
 * the handle's header, body and progress callbacks at a caller-owned Transfer, which they all
 * share. on_header folds each head line into the ResponseHead, on_body hands body pieces to the
 * sink unless the status is 400 or above, and on_progress enforces the head and read limits. Once
 * libcurl returns, outcome turns its CURLcode and the flags the callbacks left in Transfer into
 * success or an HttpFailure that says whether asking again may help. init_once must run before the
 * first handle is made.
 */
#include "update/curl_transfer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

#include "platform/files.hpp"
#include "platform/unicode.hpp"
#include "update/product.hpp"

namespace tessovar::update::curl {

namespace {

using Clock = Transfer::Clock;
using namespace std::chrono_literals;

// Only spaces and tabs are cut from the front, but CR and LF are cut from the back too, because
// libcurl hands each header line over with its line ending. For example, "bytes\r\n" becomes
// "bytes".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole text must be a number. "12a", "", " 5" and "+5" all give nullopt, since from_chars
// takes no sign or space. A value too large for Number also gives nullopt.
template <class Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// One line of a response head. A status line starts the head of a new response (a redirect's
// or an interim one came before it), so what was gathered is forgotten.
void read_header(std::string_view line, ResponseHead& head) {
    // From "HTTP/1.1 503 Service Unavailable" the part after the first space is "503 Service
    // Unavailable", and its first three characters give 503. A status line with no space, or no
    // digits, leaves the status at 0.
    if (line.starts_with("HTTP/")) {
        head = ResponseHead{};
        std::string_view rest = line.substr(
            line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
        head.status = number<std::uint16_t>(rest.substr(0, 3)).value_or(0);
        return;
    }
    // Lines without a colon are skipped, including the blank line that ends a head.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    // Names are compared in lower case because HTTP header names ignore case.
    std::string name = unicode::ascii_lower(trimmed(line.substr(0, colon)));
    std::string_view value = trimmed(line.substr(colon + 1));
    if (name == "etag") {
        head.etag = std::string(value);
    } else if (name == "last-modified") {
        head.last_modified = std::string(value);
    } else if (name == "accept-ranges") {
        head.accepts_ranges = unicode::ascii_lower(value) == "bytes";
    } else if (name == "retry-after") {
        head.retry_after = parse_retry_after(value);
    } else if (name == "content-range") {
        // "bytes FIRST-LAST/LENGTH"
        constexpr std::string_view kUnit = "bytes ";
        if (value.size() > kUnit.size() &&
            unicode::ascii_lower(value.substr(0, kUnit.size())) == kUnit) {
            std::string_view range = value.substr(kUnit.size());
            head.range_start = number<std::uint64_t>(range.substr(0, range.find('-')));
        }
    }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // Any head line switches on_progress from the head limit to the read limit, and also counts as
    // data for the read limit.
    transfer->head_seen = true;
    transfer->last_data = Clock::now();
    read_header({data, size * count}, *transfer->head);
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_data = Clock::now();
    // An error's body is the server's page about it, never content.
    if (transfer->head->status >= 400) {
        transfer->error_status = true;
        return 0;
    }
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
    // The head limit is counted from the moment libcurl reports the connection ready, so name
    // lookup, connecting and TLS fall under the connect limit. For example, if that took 300000 µs
    // and the head limit is 10 s, the transfer stops 10.3 s after it started if no head line has
    // come. A pretransfer time of 0 means not yet connected, so there is no check yet.
    if (!transfer->head_seen && limits.head > 0ms) {
        curl_off_t connected_us = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_PRETRANSFER_TIME_T, &connected_us);
        if (connected_us > 0 &&
            now - transfer->started > std::chrono::microseconds(connected_us) + limits.head) {
            transfer->timeout_message =
                fmt::format("no response within {} s", limits.head.count() / 1000);
            // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. outcome
            // recognises this case by the message set here.
            return 1;
        }
    }
    if (transfer->head_seen && limits.read > 0ms && now - transfer->last_data > limits.read) {
        transfer->timeout_message = fmt::format("no data for {} s", limits.read.count() / 1000);
        return 1;
    }
    return 0;
}

// The statuses of a server that is overloaded, restarting or briefly broken.
bool transient_status(std::uint16_t status) {
    // Every other status, such as 403 or 404, is final.
    switch (status) {
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return true;
        default:
            return false;
    }
}

// The failure carries the head's Retry-After, so a retry after 429 or 503 can follow the server's
// wait.
HttpFailure status_failure(std::uint16_t status, const ResponseHead& head) {
    return HttpFailure{.kind = HttpFailure::Kind::Status,
                       .status = status,
                       .message = {},
                       .transient = transient_status(status),
                       .retry_after = head.retry_after};
}

}  // namespace

// CURLE_ABORTED_BY_CALLBACK is not listed here. outcome marks the limits kept by on_progress as
// transient itself.
bool transient(CURLcode result) {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
            return true;
        default:
            return false;
    }
}

std::optional<std::chrono::seconds> parse_retry_after(std::string_view value) {
    value = trimmed(value);
    // Anything beyond a day is a day: the policy's cap is far shorter, and no sum of waits may
    // overflow on the way there.
    constexpr std::int64_t kDay = 86400;
    // "120" waits 120 s, "200000" is capped at 86400, and "-5" gives nullopt. Text that is not a
    // number is tried as a date.
    if (auto seconds = number<std::int64_t>(value)) {
        return *seconds < 0 ? std::nullopt
                            : std::optional(std::chrono::seconds(std::min(*seconds, kDay)));
    }
    // A copy is made because curl_getdate needs a NUL-terminated string, which a string_view does
    // not promise.
    std::string date(value);
    std::time_t at = curl_getdate(date.c_str(), nullptr);
    if (at == -1) {
        return std::nullopt;
    }
    std::time_t now = std::time(nullptr);
    // A date already past waits 0 s. A date more than a day ahead waits one day.
    return std::chrono::seconds(at > now ? std::min<std::int64_t>(at - now, kDay) : 0);
}

void init_once() {
    // The initialisation of a function-local static runs once, even when several threads call this
    // at the same time.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

void set_up(CURL* curl, const std::string& url, const HttpOptions& options, const BodySink& sink,
            Transfer& transfer, const Resume* resume, ResponseHead* head) {
    transfer.limits = &options.limits;
    transfer.sink = &sink;
    transfer.handle = curl;
    // The head is reset so that nothing from an earlier use of the same ResponseHead survives into
    // this transfer.
    transfer.head = head != nullptr ? head : &transfer.own_head;
    *transfer.head = ResponseHead{};
    transfer.started = Clock::now();
    transfer.last_data = transfer.started;
    // The same list limits redirect targets, so with https_only a redirect to plain http is
    // refused.
    const char* protocols = options.https_only ? "https" : "http,https";
    std::string agent = fmt::format("tessovar-launcher/{}", kLauncherVersion);

    // libcurl copies string options, so locals such as url, agent, range and ca_file may end
    // before the transfer does.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Stops libcurl from using signals for its timeouts; signals are not usable when transfers run
    // on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect ends in CURLE_TOO_MANY_REDIRECTS, which transient() treats as final.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Error statuses are told apart here, after their head (and its Retry-After) has arrived.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
    // A from of 1000 asks for "1000-", meaning byte 1000 to the end. With If-Range, a server whose
    // copy no longer matches the validator sends the whole body with 200 instead of a part.
    if (resume != nullptr && resume->from > 0) {
        std::string range = fmt::format("{}-", resume->from);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        if (!resume->validator.empty()) {
            std::string if_range = "If-Range: " + resume->validator;
            // libcurl does not copy a header list, so it lives in Transfer until the transfer
            // ends.
            transfer.request_headers.reset(curl_slist_append(nullptr, if_range.c_str()));
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.request_headers.get());
        }
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 requires the certificate to name the host being contacted.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) {
        // UTF-8, which libcurl takes for file names on every system (a Windows path's c_str()
        // is UTF-16); libcurl keeps its own copy.
        std::string ca_file = platform::utf8_text(*options.ca_file);
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    // libcurl writes into this buffer during the transfer; this is one reason the Transfer must
    // not move.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Bodies come in pieces of up to 64 KiB, the size the downloads hash and write at once.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
    // Without this setting libcurl never calls on_progress, and neither the head limit nor the
    // read limit would hold.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // A limit of zero sets no libcurl option, so the whole transfer or the connect step then has
    // no limit of its own here.
    if (options.limits.whole > 0ms) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limits.whole.count()));
    }
    if (options.limits.connect > 0ms) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.limits.connect.count()));
    }
}

std::expected<void, HttpFailure> outcome(CURLcode result, const Transfer& transfer) {
    // Checked first: refusing an error body makes libcurl return a write error, which would
    // otherwise read as a transport failure.
    if (transfer.error_status) {
        return std::unexpected(status_failure(transfer.head->status, *transfer.head));
    }
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        // An error response with an empty body never reaches on_body, so its status is read here
        // instead.
        if (status >= 400) {
            return std::unexpected(
                status_failure(static_cast<std::uint16_t>(status), *transfer.head));
        }
        return {};
    }
    if (transfer.stopped_by_sink) {
        return std::unexpected(HttpFailure{HttpFailure::Kind::Stopped, 0, {}});
    }
    // The time limits kept by the progress callback are a connection gone quiet.
    bool quiet = !transfer.timeout_message.empty();
    // The limit message comes first, then libcurl's own detailed text, then the generic text for
    // the code.
    std::string message = quiet                            ? transfer.timeout_message
                          : transfer.error_text[0] != '\0' ? std::string(transfer.error_text)
                                                           : curl_easy_strerror(result);
    return std::unexpected(HttpFailure{.kind = HttpFailure::Kind::Transport,
                                       .status = 0,
                                       .message = std::move(message),
                                       .transient = quiet || transient(result),
                                       .retry_after = std::nullopt});
}

}  // namespace tessovar::update::curl
