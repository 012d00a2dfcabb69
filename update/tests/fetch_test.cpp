// The update check against a real HTTPS server on loopback.
#include <gtest/gtest.h>

#include "library/library.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/tests/test_site.hpp"
#include "update/updater.hpp"

namespace tessovar::update {
namespace {

using namespace std::chrono_literals;
using tessovar::testing::TempDir;
using testing::SigningKey;
using testing::TestSite;

// Each test gets its own signing site with its HTTPS server and a fresh temporary directory; SetUp
// opens a library at root first, so every check has an existing library to compare the manifest
// against.
struct FetchTest : ::testing::Test {
    TestSite site;
    TempDir dir;
    std::filesystem::path root = dir / "lib";
    void SetUp() override { ASSERT_TRUE(library::Library::open(root)); }

    // Every check in this file reports the same running launcher, version "0.1.3" with an empty
    // second field, so differences between tests come only from what the site serves.
    std::expected<UpdateCheck, UpdateError> check(const Updater& updater) {
        return check_for_update(updater, root, RunningLauncher{"0.1.3", {}});
    }
};

// The library is empty, so the published 1.0 is both available and required. release_line joins
// the version, the notes and the required mark into one line.
TEST_F(FetchTest, ASignedManifestIsCheckedAgainstTheLibrary) {
    auto game = site.add_file("bin/game", "game");
    Manifest m = site.manifest("1.0", {game});
    m.notes = {"Первая"};
    site.publish(m);
    auto result = check(site.updater());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(result->version_available);
    EXPECT_TRUE(result->update_required);
    EXPECT_EQ(result->manifest, m);
    EXPECT_EQ(release_line(*result), "Вышла 1.0: Первая. Обновление обязательно");
}

// The same path is served twice: once with a body of exactly kManifestLimit bytes, which is
// accepted whole, then with one byte more, which is refused with an error naming the URL.
TEST_F(FetchTest, ManifestLimitIsExactlyOneMebibyte) {
    const std::string path = "/big";
    site.server().serve(path, std::string(kManifestLimit, 'x'));
    auto exact = fetch_limited(check_client(site.updater()), site.server().base_url() + path,
                               kManifestLimit);
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->size(), kManifestLimit);

    site.server().serve(path, std::string(kManifestLimit + 1, 'x'));
    auto over = fetch_limited(check_client(site.updater()), site.server().base_url() + path,
                              kManifestLimit);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(),
              site.server().base_url() + path + ": ответ больше положенного");
}

// The manifest is served but its signature is not, so it reads as a bad signature. The whole check
// runs twice, and each round asks once for the manifest and once for the .sig, giving two requests
// for each path.
TEST_F(FetchTest, AMissingSignatureIsRefusedAfterOneRepeat) {
    site.server().serve(site.manifest_path(),
                        manifest_json(site.manifest("1.0", {site.add_file("g", "g")})));
    auto result = check(site.updater());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "подпись манифеста не сходится: обновление отвергнуто");
    EXPECT_EQ(site.server().requests(site.manifest_path()), 2);
    EXPECT_EQ(site.server().requests(site.manifest_path() + ".sig"), 2);
}

// A status that says the signature is not there to be had reads as a bad signature, and the
// whole check runs once more; a server that stayed busy or broken through every repeat is
// reported as itself, and nothing is run again.
TEST_F(FetchTest, ASignatureStatusIsABadSignatureOnlyWhenTheSignatureIsNotThere) {
    site.server().serve(site.manifest_path(),
                        manifest_json(site.manifest("1.0", {site.add_file("g", "g")})));
    const std::string signature = site.manifest_path() + ".sig";
    const std::string refused = "подпись манифеста не сходится: обновление отвергнуто";
    struct Case {
        int status;
        bool refuses;
    };
    // 404, 410 and 403 say the signature is not there and are refused as a bad signature. The busy
    // or broken statuses go through the check's own retries and are reported with the URL and the
    // status.
    for (Case c :
         {Case{404, true}, Case{410, true}, Case{403, true}, Case{503, false}, Case{429, false},
          Case{500, false}, Case{502, false}, Case{504, false}, Case{408, false}}) {
        SCOPED_TRACE(c.status);
        site.server().status(signature, c.status);
        // The server's counters add up across all cases of the loop, so they are read before each
        // check and only the differences are compared.
        const int manifests = site.server().requests(site.manifest_path());
        const int signatures = site.server().requests(signature);
        auto result = check(site.updater());
        ASSERT_FALSE(result);
        if (c.refuses) {
            EXPECT_EQ(result.error().message(), refused);
            EXPECT_EQ(site.server().requests(site.manifest_path()) - manifests, 2);
            EXPECT_EQ(site.server().requests(signature) - signatures, 2);
        } else {
            EXPECT_EQ(result.error().message(), site.server().base_url() + signature +
                                                    ": сервер ответил " + std::to_string(c.status));
            EXPECT_EQ(site.server().requests(site.manifest_path()) - manifests, 1);
            // Each of the check's four attempts.
            EXPECT_EQ(site.server().requests(signature) - signatures, 4);
        }
    }
}

// A valid signature by an unknown key fails both rounds just as a missing one does, and the
// manifest is fetched twice.
TEST_F(FetchTest, ASignatureByAStrangerIsRefusedBothRounds) {
    SigningKey stranger;
    site.publish(site.manifest("1.0", {site.add_file("g", "g")}), &stranger);
    auto result = check(site.updater());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdateError::bad_signature());
    EXPECT_EQ(site.server().requests(site.manifest_path()), 2);
}

// With the key list emptied, the check fails before it sends any request, so the manifest path is
// never asked for.
TEST_F(FetchTest, NoKeysMeansNoRequest) {
    site.publish(site.manifest("1.0", {site.add_file("g", "g")}));
    Updater updater = site.updater();
    updater.keys.clear();
    EXPECT_EQ(check(updater).error().message(), "в лаунчере нет ключа для проверки подписи");
    EXPECT_EQ(site.server().requests(site.manifest_path()), 0);
}

// A plain-HTTP server is the redirect target. Following the redirect would leave HTTPS, so the
// check ends as a Connect error and the plain server counts no request.
TEST_F(FetchTest, ARedirectToPlainHttpIsRefused) {
    auto plain = tessovar::testing::TestServer::http();
    plain.serve(site.manifest_path(), "{}");
    site.server().redirect(site.manifest_path(), plain.base_url() + site.manifest_path());
    auto result = check(site.updater());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Connect);
    EXPECT_TRUE(result.error().message().starts_with("нет связи с " + site.server().base_url()))
        << result.error().message();
    EXPECT_EQ(plain.requests(site.manifest_path()), 0);
}

// The stall is far longer than the check's time limit. Retries are turned off, so a single attempt
// runs into the timeout.
TEST_F(FetchTest, AStalledServerRunsIntoTheSixSecondLimit) {
    site.server().stall_before_head(site.manifest_path(), 60s);
    Updater updater = site.updater();
    updater.check_retry = RetryPolicy::none();
    auto result = check(updater);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Connect);
    // Matching "imed out" finds the timeout text whether or not its first letter is capitalised.
    EXPECT_NE(result.error().message().find("imed out"), std::string::npos)
        << result.error().message();
}

// Three failures are checked in turn on one site: a 503 status named with its URL, a beta manifest
// where the stable channel is needed, and JSON without a channel field.
TEST_F(FetchTest, StatusesAndMismatchesHaveTheirTexts) {
    site.server().status(site.manifest_path(), 503);
    EXPECT_EQ(check(site.updater()).error().message(),
              site.server().base_url() + site.manifest_path() + ": сервер ответил 503");

    Manifest beta = site.manifest("1.0", {site.add_file("g", "g")});
    beta.channel = library::Channel::Beta;
    site.publish(beta);
    EXPECT_EQ(check(site.updater()).error().message(),
              "манифест не годится: это tessovar/beta, а нужен tessovar/stable");

    site.publish_text("{\"app\": \"tessovar\"}");
    // The text {"app": "tessovar"} is 19 characters long, so the reader reports the missing field
    // at column 19, its closing brace.
    EXPECT_EQ(
        check(site.updater()).error().message(),
        "манифест не годится: не читается JSON (missing field `channel` at line 1 column 19)");
}

TEST_F(FetchTest, AnUnreachableServerIsAConnectError) {
    Updater updater = site.updater();
    // Nothing listens on port 1 of loopback. The error starts with the manifest URL, which sits
    // under base + "/tessovar/".
    updater.base = "https://127.0.0.1:1";
    auto result = check(updater);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with("нет связи с https://127.0.0.1:1/tessovar/"))
        << result.error().message();
}

}  // namespace
}  // namespace tessovar::update
