/*
 * Tests the test support code over libcurl: TestServer on HTTPS and HTTP, freshly made test
 * certificates, and the nginx wrapper. fetch runs one blocking transfer per Request, on its own
 * easy handle. collect and collect_header fill a Reply's body and its map of lowercased headers,
 * and fetch reads status, Content-Length and redirect target once the transfer ends. A global test
 * environment sets libcurl up once before any test and tears it down after all of them. Tests
 * check bodies made by binary against what came back, and against what the server recorded:
 * request counts, Range and If-Range headers, arrival times and body bytes sent.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/https_server.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"

namespace tessovar::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// curl_global_init must run before any easy handle is made, and it is not thread-safe, so it runs
// once in a gtest global environment rather than in each test; TearDown pairs it with cleanup
// after the last test.
class CurlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
    void TearDown() override { curl_global_cleanup(); }
};
// gtest takes ownership of the environment; the pointer is kept only so the registration runs
// during static initialisation.
[[maybe_unused]] const auto* const kCurl = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

// Fields a designated initializer leaves out keep these defaults: no authority override, no
// resolve entries, no timeout, no counter and no extra headers.
struct Request {
    std::string url;
    // Trusted authority; none means the system's store.
    std::optional<fs::path> ca;
    // "name:port:127.0.0.1" entries, so host names resolve to loopback without asking DNS.
    std::vector<std::string> resolve;
    // 0 means no limit, so libcurl waits as long as the transfer takes.
    long timeout_ms = 0;
    // Counts bytes as they arrive, for a test watching from another thread.
    std::atomic<std::size_t>* arrived = nullptr;
    // "Name: value" lines sent along.
    std::vector<std::string> headers;
};

struct Reply {
    // A failed code can still come with a status, a Content-Length and part of the body, as the
    // stalled and cut tests check.
    CURLcode code = CURLE_OK;
    // Stays 0 when no response head arrived, as with /late.
    long status = 0;
    std::string body;
    // libcurl reports -1 when the response gave no length, which is why this starts at -1.
    curl_off_t content_length = -1;
    // Redirects are not followed, so a 302 comes back as it is and only its target is reported
    // here.
    std::string redirect;
    // Response header fields by lowercased name.
    std::map<std::string, std::string> headers;
};

// Context for the write callback. It points into the caller's Reply and optional counter and lives
// on fetch's stack, so it is only valid while the transfer runs.
struct Sink {
    std::string* body;
    std::atomic<std::size_t>* arrived;
};

// libcurl always passes 1 as the second argument for body data, so the third is the byte count.
// Returning anything other than that count would make libcurl abort the transfer with a write
// error.
std::size_t collect(char* data, std::size_t, std::size_t size, void* user) {
    auto* sink = static_cast<Sink*>(user);
    sink->body->append(data, size);
    // The atomic counter lets another thread watch progress; the body string itself is only read
    // once fetch has returned.
    if (sink->arrived != nullptr) {
        *sink->arrived += size;
    }
    return size;
}

// Called once per header line, including the status line and the blank line that ends the head;
// those have no colon and are skipped. A repeated name keeps its last value.
std::size_t collect_header(char* data, std::size_t, std::size_t size, void* user) {
    auto* headers = static_cast<std::map<std::string, std::string>*>(user);
    std::string line(data, size);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Lowercasing lets tests look up "etag" however the server capitalised it.
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        // For "ETag: \"x\"\r\n": colon is 4, value 6, end 8, so the stored value is the 3
        // characters "\"x\"". For "X:\r\n", value (2) is past end (1), so an empty value is
        // stored.
        std::size_t value = line.find_first_not_of(' ', colon + 1);
        std::size_t end = line.find_last_not_of("\r\n");
        (*headers)[name] = value > end ? std::string() : line.substr(value, end + 1 - value);
    }
    return size;
}

// Each call makes and destroys its own easy handle, so no connection carries over from one fetch
// to the next.
Reply fetch(const Request& request) {
    Reply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    // With no entries both lists stay null, and setting a null list on the handle sets no option
    // values.
    curl_slist* resolve = nullptr;
    for (const std::string& entry : request.resolve) {
        resolve = curl_slist_append(resolve, entry.c_str());
    }
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers) {
        headers = curl_slist_append(headers, header.c_str());
    }
    Sink sink{&reply.body, request.arrived};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // Peer and host checks are on explicitly, so a wrong authority or a host name missing from the
    // certificate ends in CURLE_PEER_FAILED_VERIFICATION.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Transfers also run on client threads here, and without NOSIGNAL libcurl may use signals for
    // timeouts, which is unsafe in a multi-threaded program.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Without a path, libcurl uses its default store; the nginx test relies on that store not
    // knowing the test authority.
    if (request.ca) {
        curl_easy_setopt(h, CURLOPT_CAINFO, request.ca->c_str());
    }
    curl_easy_setopt(h, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    reply.code = curl_easy_perform(h);
    // Status and length are read even after a failed transfer, so a cut or timed-out response
    // still reports what its head said.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reply.content_length);
    // The handle owns the string and CURLINFO_REDIRECT_URL gives null when there is no redirect,
    // so the target is copied only when set.
    if (char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        reply.redirect = location;
    }
    // The lists are freed only after the transfer, since the handle reads them during perform.
    curl_slist_free_all(resolve);
    curl_slist_free_all(headers);
    return reply;
}

// Every byte value, so nothing on the way may treat the body as text.
std::string binary(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // i = 1 gives 7 and i = 256 gives (1792 + 1) % 256 = 1, so the pattern shifts by one every
        // 256 bytes instead of repeating exactly.
        body[i] = static_cast<char>((i * 7 + i / 256) % 256);
    }
    return body;
}

// Runs every kind of route once over HTTPS and once over HTTP, with one certificate set shared by
// both servers.
TEST(NetSupport, ServerAnswersEachPathAsToldOverHttpsAndHttp) {
    TempDir temp;
    TestCertificates certs = make_test_certificates(temp.path());
    // 300 KiB is larger than one TLS record (16 KiB at most), so the body reaches the client in
    // many pieces.
    const std::string body = binary(300 * 1024);

    for (bool secure : {true, false}) {
        SCOPED_TRACE(secure ? "https" : "http");
        TestServer server = secure ? TestServer::https(certs) : TestServer::http();
        EXPECT_EQ(server.base_url(), (secure ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                                         std::to_string(server.port()));
        server.serve("/files/game.bin", body);
        server.status("/busy", 503);
        server.redirect("/old", server.base_url() + "/files/game.bin");
        auto get = [&](const std::string& path) {
            return fetch({.url = server.base_url() + path, .ca = certs.ca_cert});
        };

        Reply served = get("/files/game.bin");
        ASSERT_EQ(served.code, CURLE_OK) << curl_easy_strerror(served.code);
        EXPECT_EQ(served.status, 200);
        EXPECT_EQ(served.content_length, static_cast<curl_off_t>(body.size()));
        EXPECT_TRUE(served.body == body);
        EXPECT_EQ(get("/files/game.bin?again=1").body.size(), body.size());

        Reply missing = get("/files/other.bin");
        EXPECT_EQ(missing.code, CURLE_OK);
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(get("/busy").status, 503);

        Reply moved = get("/old");
        EXPECT_EQ(moved.status, 302);
        EXPECT_EQ(moved.redirect, server.base_url() + "/files/game.bin");
        EXPECT_TRUE(moved.body.empty());

        // Queries do not make a different path; unknown paths are counted too.
        EXPECT_EQ(server.requests("/files/game.bin"), 2);
        // A path with no route gets 404, but its request is still counted.
        EXPECT_EQ(server.requests("/files/other.bin"), 1);
        EXPECT_EQ(server.requests("/old"), 1);
        // A path never asked for reports 0.
        EXPECT_EQ(server.requests("/never"), 0);

        // Answers can change while the server runs.
        server.serve("/busy", "ready");
        EXPECT_EQ(get("/busy").body, "ready");
    }
}

TEST(NetSupport, CertificatesAreFreshAndNameTheLoopbackHost) {
    TempDir temp;
    // Separate folders give two independent sets, used below to show one authority does not vouch
    // for the other's server.
    TestCertificates certs = make_test_certificates(temp / "one");
    TestCertificates other = make_test_certificates(temp / "two");
    TestServer server = TestServer::https(certs);
    server.serve("/a", "a");
    std::string port = std::to_string(server.port());

    EXPECT_EQ(fetch({.url = server.base_url() + "/a", .ca = certs.ca_cert}).body, "a");
    EXPECT_EQ(fetch({.url = "https://localhost:" + port + "/a",
                     .ca = certs.ca_cert,
                     .resolve = {"localhost:" + port + ":127.0.0.1"}})
                  .body,
              "a");
    // Host names are checked, and each call makes an authority of its own.
    EXPECT_EQ(fetch({.url = "https://elsewhere.invalid:" + port + "/a",
                     .ca = certs.ca_cert,
                     .resolve = {"elsewhere.invalid:" + port + ":127.0.0.1"}})
                  .code,
              CURLE_PEER_FAILED_VERIFICATION);
    // The server's certificate chains only to its own authority, so the other one rejects it.
    EXPECT_EQ(fetch({.url = server.base_url() + "/a", .ca = other.ca_cert}).code,
              CURLE_PEER_FAILED_VERIFICATION);
    // Only the two verified fetches count: the failed handshakes never sent an HTTP request.
    EXPECT_EQ(server.requests("/a"), 2);

    // ::1 is named as well, and the certificate is valid now, not only later or earlier.
    std::FILE* file = std::fopen(certs.server_cert.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // PEM_read_X509 reads the first certificate in the file.
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_X509(file, nullptr, nullptr, nullptr),
                                                     X509_free);
    std::fclose(file);
    ASSERT_NE(cert, nullptr);
    // X509_check_ip_asc returns 1 on a match and 0 when the address is not named.
    EXPECT_EQ(X509_check_ip_asc(cert.get(), "::1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(cert.get(), "127.0.0.2", 0), 0);
    // X509_cmp_current_time is negative for a time at or before now, positive for one after, so
    // the validity window must contain the present.
    EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(cert.get())), 0);
    EXPECT_GT(X509_cmp_current_time(X509_get0_notAfter(cert.get())), 0);
}

TEST(NetSupport, NginxServesAFolderTrustedOnlyThroughTheTestAuthority) {
    TempDir temp;
    TestCertificates certs = make_test_certificates(temp / "certs");
    // 2 MiB plus 3 bytes, so the size is no round multiple of any buffer.
    const std::string body = binary(2 * 1024 * 1024 + 3);
    write_text(temp / "site/feed/stable/objects/ab/cdef", body);
    write_text(temp / "site/feed/stable/manifest.json", "{}\n");

    NginxServer nginx(temp / "site", certs);
    std::string url = nginx.base_url() + "/feed/stable/objects/ab/cdef";
    Reply served = fetch({.url = url, .ca = certs.ca_cert});
    ASSERT_EQ(served.code, CURLE_OK) << curl_easy_strerror(served.code) << "\n" << nginx.log();
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.body == body);
    EXPECT_EQ(fetch({.url = nginx.base_url() + "/feed/none", .ca = certs.ca_cert}).status, 404);
    // Without the test authority, libcurl's default store must reject nginx's certificate.
    EXPECT_EQ(fetch({.url = url}).code, CURLE_PEER_FAILED_VERIFICATION);

    // Without certificates, the wrapper serves the same folder over plain HTTP.
    NginxServer plain(temp / "site");
    EXPECT_EQ(plain.base_url(), "http://127.0.0.1:" + std::to_string(plain.port()));
    EXPECT_EQ(fetch({.url = plain.base_url() + "/feed/stable/manifest.json"}).body, "{}\n");
}

TEST(NetSupport, StalledResponsesResumeOrAreCutByTheClient) {
    TempDir temp;
    TestCertificates certs = make_test_certificates(temp.path());
    const std::string body = binary(100 * 1024);
    // Destroying the server below must not wait for these pauses.
    constexpr auto kForever = std::chrono::milliseconds(10min);
    {
        TestServer server = TestServer::https(certs);
        // A 50 ms pause is short enough for a client with no timeout to get the rest.
        server.stall_after("/resumes", body, 5000, 50ms);
        server.stall_after("/stalls", body, 5000, kForever);
        server.stall_before_head("/late", kForever);
        server.stall_before_head("/slow-start", 50ms, "head at last");
        server.cut_after("/cut", body, 7000);
        auto get = [&](const std::string& path, long timeout_ms) {
            return fetch(
                {.url = server.base_url() + path, .ca = certs.ca_cert, .timeout_ms = timeout_ms});
        };

        Reply resumed = get("/resumes", 0);
        EXPECT_EQ(resumed.code, CURLE_OK);
        EXPECT_TRUE(resumed.body == body);
        EXPECT_EQ(get("/slow-start", 0).body, "head at last");

        // The head and 5000 bytes arrive before the 10-minute pause, so the 1500 ms timeout ends a
        // transfer that already has a status and a length.
        Reply stalled = get("/stalls", 1500);
        EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(stalled.status, 200);
        EXPECT_EQ(stalled.content_length, static_cast<curl_off_t>(body.size()));
        EXPECT_TRUE(stalled.body == body.substr(0, 5000));

        // No head ever comes, so the timeout leaves status at 0 and no body.
        Reply late = get("/late", 500);
        EXPECT_EQ(late.code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(late.status, 0);
        EXPECT_TRUE(late.body.empty());

        // The connection closes before Content-Length is reached (over TLS without close_notify).
        Reply cut = get("/cut", 0);
        EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(cut.code);
        EXPECT_TRUE(cut.body == body.substr(0, 7000));
    }
    {
        // The same cut over plain HTTP, where the connection closes without any TLS shutdown.
        TestServer server = TestServer::http();
        server.cut_after("/cut", body, 7000);
        Reply cut = fetch({.url = server.base_url() + "/cut"});
        EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(cut.code);
        EXPECT_TRUE(cut.body == body.substr(0, 7000));
    }
}

TEST(NetSupport, BodyRoutesHonourRangesAndIfRangeOrIgnoreThemAsTold) {
    TempDir temp;
    TestCertificates certs = make_test_certificates(temp.path());
    // 102417 bytes, so no range lines up with a round size.
    const std::string body = binary(100 * 1024 + 17);
    const std::size_t size = body.size();

    struct Route {
        std::string path;
        bool ranges;
    };
    // The same body on each; cutting after more than the whole body never cuts.
    const std::vector<Route> routes = {{"/serve", true},
                                       {"/cut-late", true},
                                       {"/throttle", true},
                                       {"/plain", false},
                                       {"/cut-late-plain", false}};
    // none sends no If-Range; current sends the ETag from the route's first reply; stale sends a
    // quoted value that never matches.
    enum class IfRange { none, current, stale };
    // What a route honouring ranges answers; the others answer 200 with the whole body.
    struct Case {
        std::string range;
        IfRange if_range;
        long status;
        std::size_t from;
        std::size_t length;
    };
    // With size 102417, "bytes=-500" gives from 101917 and length 500, and "bytes=1000-99999999"
    // is cut to the body's end: length 101417. The last case starts exactly at size, so it gets
    // 416 and no body.
    const std::vector<Case> cases = {
        {"", IfRange::none, 200, 0, size},
        {"bytes=70000-", IfRange::none, 206, 70000, size - 70000},
        {"bytes=1000-1999", IfRange::none, 206, 1000, 1000},
        {"bytes=1000-99999999", IfRange::none, 206, 1000, size - 1000},
        {"bytes=-500", IfRange::none, 206, size - 500, 500},
        {"bytes=70000-", IfRange::current, 206, 70000, size - 70000},
        {"bytes=70000-", IfRange::stale, 200, 0, size},
        {"", IfRange::stale, 200, 0, size},
        {"bytes=" + std::to_string(size) + "-", IfRange::none, 416, 0, 0},
    };

    for (bool secure : {true, false}) {
        SCOPED_TRACE(secure ? "https" : "http");
        TestServer server = secure ? TestServer::https(certs) : TestServer::http();
        server.serve("/serve", body);
        // Every response promises at most size bytes, so cutting after size + 1 never cuts.
        server.cut_each("/cut-late", body, size + 1, true);
        // At 8 MiB/s the 100 KiB body takes about 12 ms per request, which keeps ten requests
        // quick.
        server.throttle("/throttle", body, 8 * 1024 * 1024);
        server.serve_without_ranges("/plain", body);
        server.cut_each("/cut-late-plain", body, size + 1, false);
        auto get = [&](const std::string& path, std::vector<std::string> headers) {
            return fetch({.url = server.base_url() + path,
                          .ca = certs.ca_cert,
                          .headers = std::move(headers)});
        };

        for (const Route& route : routes) {
            SCOPED_TRACE(route.path);
            Reply first = get(route.path, {});
            EXPECT_EQ(first.headers.contains("accept-ranges"), route.ranges);
            EXPECT_EQ(first.headers.contains("etag"), route.ranges);
            // Indexing inserts "" for routes without an ETag, so etag is empty there and every
            // later reply must carry no ETag either.
            std::string etag = first.headers["etag"];
            if (route.ranges) {
                EXPECT_EQ(first.headers["accept-ranges"], "bytes");
                EXPECT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << etag;
            }
            // Starts with the first reply's body; each case adds its expected length, so a 416
            // adds 0.
            std::uint64_t sent = first.body.size();
            // The first request had neither header, which the server records as "".
            std::vector<std::string> ranges = {""};
            std::vector<std::string> if_ranges = {""};

            for (const Case& c : cases) {
                // On routes without ranges etag is "", so the current case sends no If-Range and
                // the server records "".
                std::string if_range = c.if_range == IfRange::current ? etag
                                       : c.if_range == IfRange::stale ? "\"stale\""
                                                                      : "";
                SCOPED_TRACE("Range: " + c.range + ", If-Range: " + if_range);
                std::vector<std::string> headers;
                if (!c.range.empty()) {
                    headers.push_back("Range: " + c.range);
                }
                if (!if_range.empty()) {
                    headers.push_back("If-Range: " + if_range);
                }
                Reply reply = get(route.path, headers);
                ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
                // Routes without ranges answer 200 with the whole body whatever was asked.
                long status = route.ranges ? c.status : 200;
                std::size_t from = route.ranges ? c.from : 0;
                std::size_t length = route.ranges ? c.length : size;
                EXPECT_EQ(reply.status, status);
                EXPECT_EQ(reply.content_length, static_cast<curl_off_t>(length));
                EXPECT_TRUE(reply.body == body.substr(from, length));
                std::string content_range;
                if (status == 206) {
                    content_range = "bytes " + std::to_string(from) + "-" +
                                    std::to_string(from + length - 1) + "/" + std::to_string(size);
                } else if (status == 416) {
                    content_range = "bytes */" + std::to_string(size);
                }
                // An expected "" means no Content-Range header, since indexing a missing name
                // yields "".
                EXPECT_EQ(reply.headers["content-range"], content_range);
                EXPECT_EQ(reply.headers["etag"], etag);
                sent += length;
                ranges.push_back(c.range);
                if_ranges.push_back(if_range);
            }
            EXPECT_EQ(server.range_headers(route.path), ranges);
            EXPECT_EQ(server.if_range_headers(route.path), if_ranges);
            // The last bytes reach the client just before the server's thread counts them.
            EXPECT_TRUE(eventually([&] { return server.bytes_sent(route.path) == sent; }))
                << server.bytes_sent(route.path) << " of " << sent;
        }

        // A new body on the path makes the old ETag stale.
        std::string old_etag = get("/serve", {}).headers["etag"];
        // Replacing the body changes its ETag, so a Range with the old ETag in If-Range gets 200
        // and the whole new body.
        server.serve("/serve", "other bytes");
        Reply renewed = get("/serve", {"Range: bytes=3-", "If-Range: " + old_etag});
        EXPECT_EQ(renewed.status, 200);
        EXPECT_EQ(renewed.body, "other bytes");
        EXPECT_NE(renewed.headers["etag"], old_etag);
    }
}

TEST(NetSupport, FailuresAndCutsComeAsToldAndAResumingClientGetsThere) {
    TempDir temp;
    TestCertificates certs = make_test_certificates(temp.path());
    const std::string body = binary(100 * 1024 + 17);
    // The cut is below the body size, so the first responses are cut.
    constexpr std::size_t kCut = 30000;

    for (bool secure : {true, false}) {
        SCOPED_TRACE(secure ? "https" : "http");
        TestServer server = secure ? TestServer::https(certs) : TestServer::http();
        auto get = [&](const std::string& path, const std::string& range = "") {
            Request request{.url = server.base_url() + path, .ca = certs.ca_cert};
            if (!range.empty()) {
                request.headers.push_back("Range: " + range);
            }
            return fetch(request);
        };

        // Failures come first whether the route is set after them or never.
        server.fail_first("/flaky", 2, 503, 7);
        server.serve("/flaky", "fine");
        server.fail_first("/limited", 1, 429);
        struct Answer {
            std::string path;
            std::string range;
            long status;
            std::string body;
            std::string retry_after;
        };
        // Failures ignore Range and carry Retry-After only when given. "bytes=2-" of "fine" is
        // "ne". /limited has no route, so after its one 429 it gets 404.
        const std::vector<Answer> answers = {
            {"/flaky", "bytes=2-", 503, "", "7"},  {"/flaky", "", 503, "", "7"},
            {"/flaky", "bytes=2-", 206, "ne", ""}, {"/flaky", "", 200, "fine", ""},
            {"/limited", "", 429, "", ""},         {"/limited", "", 404, "", ""},
        };
        for (const Answer& answer : answers) {
            SCOPED_TRACE(answer.path + " " + answer.range);
            Reply reply = get(answer.path, answer.range);
            EXPECT_EQ(reply.code, CURLE_OK);
            EXPECT_EQ(reply.status, answer.status);
            EXPECT_EQ(reply.body, answer.body);
            EXPECT_EQ(reply.headers["retry-after"], answer.retry_after);
        }
        // All four /flaky requests, failed ones included, in the order they arrived.
        std::vector<std::chrono::steady_clock::time_point> times = server.request_times("/flaky");
        EXPECT_EQ(times.size(), 4u);
        EXPECT_TRUE(std::ranges::is_sorted(times));
        EXPECT_EQ(server.requests("/limited"), 2);

        // Each response is cut; asking for the rest each time gets the whole body in the end.
        server.cut_each("/cut", body, kCut, true);
        std::string have;
        // The cap of 10 rounds stops the loop if the body never completes. Trace: 30000 bytes at
        // 200, then 30000 and 30000 at 206, then the last 12417, which fits under the cut and ends
        // with CURLE_OK.
        for (int round = 0; have.size() < body.size() && round < 10; ++round) {
            std::size_t left = body.size() - have.size();
            Reply part =
                get("/cut", have.empty() ? "" : "bytes=" + std::to_string(have.size()) + "-");
            EXPECT_EQ(part.code, left <= kCut ? CURLE_OK : CURLE_PARTIAL_FILE);
            EXPECT_EQ(part.status, have.empty() ? 200 : 206);
            EXPECT_EQ(part.content_length, static_cast<curl_off_t>(left));
            EXPECT_EQ(part.body.size(), std::min(left, kCut));
            have += part.body;
        }
        EXPECT_TRUE(have == body);
        EXPECT_EQ(server.range_headers("/cut"),
                  (std::vector<std::string>{"", "bytes=30000-", "bytes=60000-", "bytes=90000-"}));
        // 3 × 30000 + 12417 = 102417, exactly one body's worth of bytes.
        EXPECT_TRUE(eventually([&] { return server.bytes_sent("/cut") == body.size(); }));

        // Without ranges every response starts over and is cut at the same place.
        server.cut_each("/cut-plain", body, kCut, false);
        // The Range is ignored, so both replies are cut at 30000 bytes from the start, which makes
        // 60000 bytes sent.
        for (const char* range : {"", "bytes=30000-"}) {
            Reply cut = get("/cut-plain", range);
            EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
            EXPECT_EQ(cut.status, 200);
            EXPECT_EQ(cut.content_length, static_cast<curl_off_t>(body.size()));
            EXPECT_TRUE(cut.body == body.substr(0, kCut));
            EXPECT_FALSE(cut.headers.contains("accept-ranges"));
        }
        EXPECT_EQ(server.bytes_sent("/cut-plain"), 2 * kCut);
    }

    // A throttled response ends with the server instead of keeping its destructor waiting.
    std::optional<TestServer> server = TestServer::http();
    // 1 MiB at 64 KiB/s would take about 16 s, so the transfer is still running when the server
    // goes.
    server->throttle("/slow", binary(1024 * 1024), 64 * 1024);
    std::atomic<std::size_t> arrived = 0;
    Reply reading;
    std::thread client(
        [&] { reading = fetch({.url = server->base_url() + "/slow", .arrived = &arrived}); });
    // Waits for the first bytes, so the server is destroyed in the middle of the body and not
    // before the head.
    bool flowing = eventually([&] { return arrived.load() > 0; });
    // fetch has no timeout here, so only the destructor ending the response lets the client's
    // transfer return.
    server.reset();
    client.join();
    // Asserted only after join: leaving the test with a joinable std::thread would call
    // std::terminate.
    ASSERT_TRUE(flowing) << "the throttled response never got going";
    EXPECT_NE(reading.code, CURLE_OK);
    EXPECT_EQ(reading.status, 200);
    EXPECT_LT(reading.body.size(), 1024u * 1024u);
}

TEST(NetSupport, EndlessResponsesEndWithTheClientOrWithTheServer) {
    TempDir temp;
    TestCertificates certs = make_test_certificates(temp.path());
    std::optional<TestServer> server = TestServer::https(certs);
    server->endless("/forever");

    // The chunked body never ends, so only the 300 ms timeout stops this transfer, after the 200
    // head.
    Reply timed_out =
        fetch({.url = server->base_url() + "/forever", .ca = certs.ca_cert, .timeout_ms = 300});
    EXPECT_EQ(timed_out.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(timed_out.status, 200);

    // Now the server goes away in the middle of a transfer the client would never end.
    std::atomic<std::size_t> arrived = 0;
    Reply reading;
    std::thread client([&] {
        reading = fetch(
            {.url = server->base_url() + "/forever", .ca = certs.ca_cert, .arrived = &arrived});
    });
    // Waits until at least 1 MiB has arrived, so data is known to keep flowing before the server
    // is destroyed.
    bool flowing = eventually([&] { return arrived.load() >= 1024 * 1024; });
    // With no client timeout, only the server's destruction can end this transfer.
    server.reset();
    client.join();
    ASSERT_TRUE(flowing) << "the endless response never got going";
    EXPECT_NE(reading.code, CURLE_OK);
    EXPECT_EQ(reading.status, 200);
    // The body keeps every byte received before the end, at least the 1 MiB waited for.
    EXPECT_GE(reading.body.size(), 1024u * 1024u);
}

}  // namespace
}  // namespace tessovar::testing
