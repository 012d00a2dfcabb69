// A real network's bad moments, from the tests' own fault-injecting server: what passes by
// itself is asked again (for the rest only where the server allows), and what does not is
// reported at once.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "library/store.hpp"
#include "library/versions.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/handshake_breaker.hpp"
#include "update/curl_transfer.hpp"
#include "update/download.hpp"
#include "update/retry.hpp"
#include "update/self_update.hpp"
#include "update/tests/test_site.hpp"
#include "update/tests/update_fixture.hpp"

namespace tessovar::update {
namespace {

using namespace std::chrono_literals;
using library::FileRef;
using tessovar::testing::TestServer;
namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;

// Content that differs along its length, so that a part in the wrong place cannot pass.
std::string content_of(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>((i * 7919 + i / 4096) % 251);
    }
    return content;
}

struct RetryTest : testing::UpdateFixture {};

// How one file's server behaves, and what the update must come to.
struct Behaviour {
    const char* name;
    std::size_t size;
    std::function<void(TestServer&, const std::string& path, const std::string& content)> arrange;
    // Null when the update installs; else its error text.
    std::function<std::string(const FileRef&, const std::string& address)> error;
    // The Range header of each request for the file, in order.
    std::vector<std::string> ranges;
};

// The error texts of the cases that fail.
auto answered(int status) {
    return [status](const FileRef&, const std::string& address) {
        return address + ": сервер ответил " + std::to_string(status);
    };
}
std::string one_byte_more(const FileRef& file, const std::string&) {
    return "файл " + file.path + " испорчен: " + std::to_string(file.size + 1) + " байт вместо " +
           std::to_string(file.size);
}
std::string forged(const FileRef& file, const std::string&) {
    return "файл " + file.path + " испорчен: хэш не сошёлся";
}

TEST_F(RetryTest, EachServerBehaviourEndsAsItShould) {
    const std::size_t half = 150000;
    const std::vector<Behaviour> behaviours = {
        {"503 once, then fine",
         300000,
         [](TestServer& server, const std::string& path, const std::string&) {
             server.fail_first(path, 1, 503);
         },
         nullptr,
         {"", ""}},
        {"cut half way with ranges offered",
         300000,
         [&](TestServer& server, const std::string& path, const std::string& content) {
             server.cut_first(path, 1, content, half, true);
         },
         nullptr,
         {"", "bytes=150000-"}},
        {"cut half way without ranges",
         300000,
         [&](TestServer& server, const std::string& path, const std::string& content) {
             server.cut_first(path, 1, content, half, false);
             server.serve_without_ranges(path, content);
         },
         nullptr,
         {"", ""}},
        {"every connection cut after 1 MiB",
         5 * kMiB + 123,
         [](TestServer& server, const std::string& path, const std::string& content) {
             server.cut_each(path, content, kMiB, true);
         },
         nullptr,
         {"", "bytes=1048576-", "bytes=2097152-", "bytes=3145728-", "bytes=4194304-",
          "bytes=5242880-"}},
        {"404",
         1000,
         [](TestServer& server, const std::string& path, const std::string&) {
             server.status(path, 404);
         },
         answered(404),
         {""}},
        {"410",
         1000,
         [](TestServer& server, const std::string& path, const std::string&) {
             server.status(path, 410);
         },
         answered(410),
         {""}},
        {"403 after a 503",
         1000,
         [](TestServer& server, const std::string& path, const std::string&) {
             server.fail_first(path, 1, 503);
             server.status(path, 403);
         },
         answered(403),
         {"", ""}},
        {"503 every time",
         1000,
         [](TestServer& server, const std::string& path, const std::string&) {
             server.status(path, 503);
         },
         answered(503),
         {"", "", "", ""}},
        {"one byte more than the size",
         1000,
         [](TestServer& server, const std::string& path, const std::string& content) {
             server.serve(path, content + "!");
         },
         one_byte_more,
         {""}},
        {"the right length with other content",
         1000,
         [](TestServer& server, const std::string& path, const std::string& content) {
             server.serve(path, std::string(content.size(), 'x'));
         },
         forged,
         {""}},
    };
    for (std::size_t i = 0; i < behaviours.size(); ++i) {
        const Behaviour& behaviour = behaviours[i];
        SCOPED_TRACE(behaviour.name);
        // Each case gets its own version and content, so nothing is in the store already.
        std::string content = content_of(behaviour.size);
        content[0] = static_cast<char>('a' + i);
        FileRef game = site.add_file("bin/game", content);
        const std::string path = site.file_path(game.sha256);
        behaviour.arrange(site.server(), path, content);
        const std::string version = "1." + std::to_string(i);
        site.publish(site.manifest(version, {game}));

        auto result = update();
        if (!behaviour.error) {
            ASSERT_TRUE(result) << result.error().message();
            EXPECT_EQ(result->version, version);
            EXPECT_TRUE(library::has_object(library.root, game.sha256, game.size));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), behaviour.error(game, file_address(game)));
        }
        EXPECT_EQ(site.server().range_headers(path), behaviour.ranges);
        // Continuing a part is guarded by the validator the first response gave.
        auto if_ranges = site.server().if_range_headers(path);
        for (std::size_t r = 0; r < behaviour.ranges.size() && r < if_ranges.size(); ++r) {
            EXPECT_EQ(if_ranges[r].empty(), behaviour.ranges[r].empty()) << "request " << r;
        }
        EXPECT_TRUE(fs::is_empty(library.root / "staging"));
    }
}

TEST_F(RetryTest, RetryAfterIsWaitedFor) {
    FileRef game = site.add_file("bin/game", content_of(5000));
    const std::string path = site.file_path(game.sha256);
    site.server().fail_first(path, 1, 429, 1);
    site.publish(site.manifest("1.0", {game}));

    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    auto times = site.server().request_times(path);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 1s);
    EXPECT_EQ(progress.retries.load(), 1u);
}

TEST_F(RetryTest, AllCutsTogetherReceiveTheBuildOnce) {
    std::string content = content_of(3 * kMiB);
    FileRef game = site.add_file("bin/game", content);
    const std::string path = site.file_path(game.sha256);
    site.server().cut_each(path, content, kMiB / 2, true);
    site.publish(site.manifest("1.0", {game}));

    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(progress.received.load(), content.size());
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_EQ(progress.retries.load(), 5u);
}

TEST_F(RetryTest, AServerThatGoesQuietMidBodyIsAskedAgain) {
    std::string content = content_of(200000);
    FileRef game = site.add_file("bin/game", content);
    const std::string path = site.file_path(game.sha256);
    site.server().stall_after(path, content, 70000, 10min);
    site.publish(site.manifest("1.0", {game}));

    auto running = std::async(std::launch::async, [&] { return update(); });
    // The stalled response keeps its route; the next request gets the whole file served.
    ASSERT_TRUE(tessovar::testing::eventually([&] { return site.server().requests(path) == 1; }));
    site.server().serve(path, content);
    auto result = running.get();
    ASSERT_TRUE(result) << result.error().message();
    // That route offers no ranges, so the file starts again.
    EXPECT_EQ(site.server().range_headers(path), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(progress.done.load(), content.size());
}

TEST_F(RetryTest, APartLeftByAnEarlierRunIsContinued) {
    std::string content = content_of(400000);
    FileRef game = site.add_file("bin/game", content);
    const std::string path = site.file_path(game.sha256);
    site.publish(site.manifest("1.0", {game}));
    fs::path staged = library::staging_path(library.root, game.sha256 + ".part");
    tessovar::testing::write_text(staged, content.substr(0, 123456));

    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(site.server().range_headers(path), (std::vector<std::string>{"bytes=123456-"}));
    EXPECT_TRUE(tessovar::testing::eventually(
        [&] { return site.server().bytes_sent(path) == content.size() - 123456; }));
    EXPECT_EQ(progress.done.load(), content.size());
}

// What an earlier run received of a launcher build stays while the game build offered with it
// is installed (whose success empties the staging folder of the rest), and only the rest of
// the launcher build is asked for.
TEST_F(RetryTest, ALauncherBuildCutPartWayIsContinuedAfterTheGameBuild) {
    FileRef game = site.add_file("bin/game", content_of(3000));
    std::string build = content_of(400000);
    build[0] = 'L';
    FileRef launcher = site.add_file("tessovar-launcher", build);
    Manifest m = site.manifest("1.0", {game});
    m.platforms.begin()->second.launcher = LauncherBuild{"0.2.0", launcher};
    site.publish(m);
    const fs::path exe = dir / "bin" / "tessovar-launcher";
    tessovar::testing::write_text(exe, "old launcher");
    tessovar::testing::write_text(
        staged_launcher_build(library.root, LauncherBuild{"0.2.0", launcher}),
        build.substr(0, 123456));

    auto result = update(exe);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, (InstallResult{.version = "1.0", .launcher_version = "0.2.0"}));
    EXPECT_EQ(site.server().range_headers(site.file_path(launcher.sha256)),
              (std::vector<std::string>{"bytes=123456-"}));
    EXPECT_EQ(tessovar::testing::read_text(exe), build);
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
}

TEST_F(RetryTest, APartThatDoesNotMatchIsThrownAwayWholeAndFetchedOnceMore) {
    std::string content = content_of(400000);
    FileRef game = site.add_file("bin/game", content);
    const std::string path = site.file_path(game.sha256);
    site.publish(site.manifest("1.0", {game}));
    // What a power loss may leave of an earlier run.
    fs::path staged = library::staging_path(library.root, game.sha256 + ".part");
    tessovar::testing::write_text(staged, std::string(1000, 'x'));

    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(site.server().range_headers(path), (std::vector<std::string>{"bytes=1000-", ""}));
    EXPECT_TRUE(library::has_object(library.root, game.sha256, game.size));
    EXPECT_EQ(progress.done.load(), content.size());

    // Once the whole file has come in one piece, its hash is final.
    FileRef other = site.add_file("bin/other", content_of(300000));
    site.server().serve(site.file_path(other.sha256), std::string(300000, 'f'));
    site.publish(site.manifest("2.0", {other}));
    tessovar::testing::write_text(library::staging_path(library.root, other.sha256 + ".part"),
                                  std::string(1000, 'f'));
    auto refused = update();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "файл bin/other испорчен: хэш не сошёлся");
    EXPECT_EQ(site.server().requests(site.file_path(other.sha256)), 2);
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
}

TEST_F(RetryTest, WhatRetriesCouldNotFinishStaysForTheNextRun) {
    std::string content = content_of(400000);
    FileRef game = site.add_file("bin/game", content);
    const std::string path = site.file_path(game.sha256);
    // Every request after the first one fails: the part received stays.
    site.server().cut_first(path, 1, content, 100000, true);
    site.server().status(path, 503);
    site.publish(site.manifest("1.0", {game}));

    auto failed = update();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), file_address(game) + ": сервер ответил 503");
    fs::path staged = library::staging_path(library.root, game.sha256 + ".part");
    EXPECT_EQ(fs::file_size(staged), 100000u);

    site.server().serve(path, content);
    auto resumed = update();
    ASSERT_TRUE(resumed) << resumed.error().message();
    EXPECT_EQ(site.server().range_headers(path).back(), "bytes=100000-");
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
}

TEST_F(RetryTest, ALargePartOfALaterFileOutlivesAnEarlierFilesFailure) {
    FileRef first = site.add_file("bin/game", content_of(1000));
    std::string content = content_of(16 * kMiB);
    FileRef later = site.add_file("data/world.pak", content);
    const std::string first_path = site.file_path(first.sha256);
    const std::string later_path = site.file_path(later.sha256);
    // The first file fails for good after a second; the later one is half way by then. (A 502:
    // a 503 while the later file is served would say that two at once are too many, and the
    // first file would wait for the later one to end.)
    site.server().fail_first(first_path, 1, 502, 1);
    site.server().status(first_path, 404);
    site.server().throttle(later_path, content, 8 * kMiB);
    site.publish(site.manifest("1.0", {first, later}));

    auto failed = update();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), file_address(first) + ": сервер ответил 404");
    fs::path part = library::staging_path(library.root, later.sha256 + ".part");
    ASSERT_TRUE(fs::exists(part));
    const std::uintmax_t kept = fs::file_size(part);
    EXPECT_GE(kept, kMiB);

    site.add_file("bin/game", content_of(1000));
    site.server().serve(later_path, content);
    auto resumed = update();
    ASSERT_TRUE(resumed) << resumed.error().message();
    EXPECT_EQ(site.server().range_headers(later_path).back(),
              "bytes=" + std::to_string(kept) + "-");
}

TEST_F(RetryTest, StagedFilesOfOtherBuildsGoWhenAnInstallationStarts) {
    FileRef game = site.add_file("bin/game", content_of(1000));
    site.server().status(site.file_path(game.sha256), 404);
    site.publish(site.manifest("1.0", {game}));
    // Left by runs of builds that are no longer offered.
    fs::path stale = library::staging_path(library.root, std::string(64, 'a') + ".part");
    tessovar::testing::write_text(stale, "half of something");
    tessovar::testing::write_text(library::staging_path(library.root, "launcher-x.part"), "x");

    ASSERT_FALSE(update());
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
}

TEST_F(RetryTest, TheManifestIsAskedAgainToo) {
    FileRef game = site.add_file("bin/game", "game");
    site.publish(site.manifest("1.0", {game}));
    site.server().fail_first(site.manifest_path(), 2, 502);
    site.server().fail_first(site.manifest_path() + ".sig", 1, 504);
    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(site.server().requests(site.manifest_path()), 3);
    EXPECT_EQ(site.server().requests(site.manifest_path() + ".sig"), 2);
}

// A server restarting or a balancer draining ends connections in the middle of their TLS
// handshake, by a reset or by closing its side: the check and the download both ask again.
TEST_F(RetryTest, AHandshakeBrokenOffIsAskedAgain) {
    using tessovar::testing::HandshakeBreaker;
    int round = 0;
    for (auto how : {HandshakeBreaker::How::Reset, HandshakeBreaker::How::Close}) {
        SCOPED_TRACE(how == HandshakeBreaker::How::Reset ? "reset" : "closed");
        std::string content = content_of(5000);
        content[0] = static_cast<char>('a' + round);
        FileRef game = site.add_file("bin/game", content);
        site.publish(site.manifest("1." + std::to_string(round++), {game}));
        Updater updater = site.updater();

        HandshakeBreaker checks(site.server().port(), 2, how);
        updater.base = checks.base_url();
        auto check = check_for_update(updater, library.root, RunningLauncher{"0.1.3", {}});
        ASSERT_TRUE(check) << check.error().message();
        EXPECT_EQ(checks.broken(), 2);

        HandshakeBreaker downloads(site.server().port(), 2, how);
        updater.base = downloads.base_url();
        auto result = install_update(updater, library, *check, std::nullopt, progress);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(downloads.broken(), 2);
        EXPECT_TRUE(library::has_object(library.root, game.sha256, game.size));
    }
}

// What libcurl reports, sorted into what may pass when asked again and what will not.
TEST(Retries, WhichClientFailuresMayPass) {
    const std::pair<CURLcode, bool> cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, true},
        {CURLE_COULDNT_RESOLVE_PROXY, true},
        {CURLE_COULDNT_CONNECT, true},
        {CURLE_OPERATION_TIMEDOUT, true},
        {CURLE_PARTIAL_FILE, true},
        {CURLE_RECV_ERROR, true},
        {CURLE_SEND_ERROR, true},
        {CURLE_GOT_NOTHING, true},
        // A handshake cut short by a reset or by the peer closing its side.
        {CURLE_SSL_CONNECT_ERROR, true},
        {CURLE_HTTP2, true},
        {CURLE_HTTP2_STREAM, true},
        {CURLE_HTTP3, true},
        {CURLE_QUIC_CONNECT_ERROR, true},
        {CURLE_PEER_FAILED_VERIFICATION, false},
        {CURLE_SSL_CACERT_BADFILE, false},
        {CURLE_SSL_PINNEDPUBKEYNOTMATCH, false},
        {CURLE_SSL_INVALIDCERTSTATUS, false},
        {CURLE_SSL_ISSUER_ERROR, false},
        {CURLE_SSL_CIPHER, false},
        {CURLE_SSL_CERTPROBLEM, false},
        {CURLE_USE_SSL_FAILED, false},
        {CURLE_UNSUPPORTED_PROTOCOL, false},
        {CURLE_URL_MALFORMAT, false},
        {CURLE_TOO_MANY_REDIRECTS, false},
        {CURLE_WEIRD_SERVER_REPLY, false},
        {CURLE_RANGE_ERROR, false},
        {CURLE_BAD_CONTENT_ENCODING, false},
        {CURLE_WRITE_ERROR, false},
        {CURLE_ABORTED_BY_CALLBACK, false},
        {CURLE_OUT_OF_MEMORY, false},
        {CURLE_FAILED_INIT, false},
    };
    for (const auto& [code, transient] : cases) {
        EXPECT_EQ(curl::transient(code), transient)
            << curl_easy_strerror(code) << " (" << static_cast<int>(code) << ")";
    }
}

// The policy itself: what is asked again, how long it waits, and when it gives up.
TEST(Retries, FollowTheirPolicy) {
    RetryPolicy policy{.attempts = 4,
                       .first_wait = 1000ms,
                       .longest_wait = 3000ms,
                       .total_wait = 6000ms,
                       .retry_after_cap = 5000ms};
    HttpFailure reset{.kind = HttpFailure::Kind::Transport,
                      .status = 0,
                      .message = "reset",
                      .transient = true,
                      .retry_after = std::nullopt};
    HttpFailure missing = reset;
    missing.transient = false;

    Retries retries(policy);
    EXPECT_FALSE(retries.after(missing, false));

    // 1 s, 2 s, then 3 s at most, each cut by up to half at random.
    auto first = retries.after(reset, false);
    ASSERT_TRUE(first);
    EXPECT_GE(*first, 500ms);
    EXPECT_LE(*first, 1000ms);
    auto second = retries.after(reset, false);
    ASSERT_TRUE(second);
    EXPECT_GE(*second, 1000ms);
    EXPECT_LE(*second, 2000ms);
    // Progress starts the count again and goes on at once.
    EXPECT_EQ(retries.after(reset, true), 0ms);
    auto third = retries.after(reset, false);
    ASSERT_TRUE(third);
    EXPECT_LE(*third, 1000ms);
    // A Retry-After beyond the cap waits the cap, and waits past the total give up.
    HttpFailure busy = reset;
    busy.retry_after = 60s;
    Retries patient(policy);
    EXPECT_EQ(patient.after(busy, false), 5000ms);
    EXPECT_FALSE(patient.after(busy, false));
    // Four requests in a row that brought nothing: the fourth failure is final.
    Retries counted(RetryPolicy{.attempts = 4,
                                .first_wait = 0ms,
                                .longest_wait = 0ms,
                                .total_wait = 0ms,
                                .retry_after_cap = 0ms});
    EXPECT_TRUE(counted.after(reset, false));
    EXPECT_TRUE(counted.after(reset, false));
    EXPECT_TRUE(counted.after(reset, false));
    EXPECT_FALSE(counted.after(reset, false));
    EXPECT_EQ(counted.repeats(), 3);
    // Turned away as one too many while others were served: no attempt is spent, and the
    // server's Retry-After still counts.
    Retries crowded(RetryPolicy{.attempts = 4,
                                .first_wait = 0ms,
                                .longest_wait = 0ms,
                                .total_wait = 0ms,
                                .retry_after_cap = 5000ms});
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(crowded.after(reset, false, true), 0ms);
    }
    EXPECT_EQ(crowded.after(busy, false, true), 5000ms);
    EXPECT_TRUE(crowded.after(reset, false));
    EXPECT_TRUE(crowded.after(reset, false));
    EXPECT_TRUE(crowded.after(reset, false));
    EXPECT_FALSE(crowded.after(reset, false));
    // No repeats means none, progress or not.
    Retries never(RetryPolicy::none());
    EXPECT_FALSE(never.after(reset, true));
}

TEST(Retries, RetryAfterIsReadAsSecondsOrADate) {
    using curl::parse_retry_after;
    EXPECT_EQ(parse_retry_after("120"), 120s);
    EXPECT_EQ(parse_retry_after(" 0 "), 0s);
    EXPECT_EQ(parse_retry_after("-5"), std::nullopt);
    EXPECT_EQ(parse_retry_after("soon"), std::nullopt);
    // Longer than a day is a day, however long: no sum of waits can overflow.
    EXPECT_EQ(parse_retry_after("9999999999"), 86400s);
    EXPECT_EQ(parse_retry_after("99999999999999999999999"), std::nullopt);
    EXPECT_EQ(parse_retry_after("Wed, 21 Oct 2015 07:28:00 GMT"), 0s);
    EXPECT_EQ(parse_retry_after("Fri, 01 Jan 2100 00:00:00 GMT"), 86400s);
}

}  // namespace
}  // namespace tessovar::update
