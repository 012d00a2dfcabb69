// The maker's tools and the client side together, against nginx serving a published site
// over HTTPS on loopback, the way a real update server works.
#include <gtest/gtest.h>

#include <chrono>

#include "library/json_text.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;
using tool::testing::quoted;
using tool::testing::run_tool;
namespace fs = std::filesystem;

// Members are initialised in declaration order, so dir exists before certificates, site and root
// are derived from it; each test gets a new folder, new certificates and a new release key.
struct UpdateEndToEnd : ::testing::Test {
    TempDir dir;
    testing::TestCertificates certificates = testing::make_test_certificates(dir / "tls");
    fs::path site = dir / "site";
    fs::path root = dir / "library";
    std::string public_key;

    void SetUp() override {
        fs::create_directories(site);
        auto keygen = run_tool("keygen --secret " + quoted((dir / "release.secret").string()));
        ASSERT_EQ(keygen.status, 0) << keygen.out;
        // The first 64 characters of keygen's output are kept as the public key, which is the form
        // that verify --key and the keys file take.
        public_key = keygen.out.substr(0, 64);
        // The keys file opens with a comment line, so every tool that reads it must skip comments.
        write_text(dir / "keys.txt", "# test release key\n" + public_key + "\n");

        // A three-file build: the demo game and some data.
        fs::path build = dir / "build";
        fs::create_directories(build);
        fs::copy_file(TESSOVAR_DEMO_GAME, build / "tessovar-demo-game");
        write_text(build / "data" / "blocks.txt", "grass stone sand\n");
        // Cyrillic file content and a Cyrillic title carry non-ASCII text through publish and on
        // into check's release line.
        write_text(build / "readme.txt", "Демо\n");
        auto published = run_tool(
            "publish --site " + quoted(site.string()) + " --secret " +
            quoted((dir / "release.secret").string()) + " --build " + quoted(build.string()) +
            " --version 1.0.0 --channel stable --run tessovar-demo-game --title 'Первая ночь'");
        ASSERT_EQ(published.status, 0) << published.out;
    }
    // Options shared by check and update; the leading space lets the result follow the command
    // word directly, and --ca makes the tool trust nginx's certificate.
    std::string feed_options(const testing::NginxServer& nginx) {
        return " --feed " + nginx.base_url() + " --root " + quoted(root.string()) + " --keys " +
               quoted((dir / "keys.txt").string()) + " --ca " +
               quoted(certificates.ca_cert.string());
    }
};

TEST_F(UpdateEndToEnd, PublishedSiteVerifiesAndIsOffered) {
    fs::path manifest = site / "tessovar" / "stable" / "manifest.json";
    EXPECT_EQ(run_tool("verify --key " + public_key + " " + quoted(manifest.string()) + " " +
                       quoted(manifest.string() + ".sig"))
                  .status,
              0);

    // The server is started only after SetUp has published, so it serves the finished site.
    testing::NginxServer nginx(site, certificates);
    auto checked = run_tool("check --json" + feed_options(nginx));
    ASSERT_EQ(checked.status, 0) << checked.out;
    auto result = json::parse(checked.out);
    ASSERT_TRUE(result) << checked.out;
    EXPECT_EQ((*result)["version"], "1.0.0");
    // An empty library holds no version, so 1.0.0 is reported both as available and as required.
    EXPECT_EQ((*result)["version_available"], true);
    EXPECT_EQ((*result)["update_required"], true);
    EXPECT_EQ((*result)["release_line"], "Вышла 1.0.0: Первая ночь. Обновление обязательно");
    // The build was published without a launcher, so no launcher update is offered.
    EXPECT_EQ((*result)["launcher_update"], nullptr);

    // Without the CA the system's store does not know this server.
    auto untrusted =
        run_tool("check --json --feed " + nginx.base_url() + " --root " + quoted(root.string()) +
                 " --keys " + quoted((dir / "keys.txt").string()));
    // Leaving out only --ca must give status 1 and the tool's no-connection message.
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_NE(untrusted.out.find("нет связи с"), std::string::npos) << untrusted.out;
}

TEST_F(UpdateEndToEnd, AnEmptyLibraryUpdatesAndStartsTheGame) {
    testing::NginxServer nginx(site, certificates);
    auto updated = run_tool("update" + feed_options(nginx));
    ASSERT_EQ(updated.status, 0) << updated.out << nginx.log();
    EXPECT_TRUE(updated.out.starts_with("установлена версия 1.0.0")) << updated.out;
    // After a successful update, staging must hold no leftovers.
    EXPECT_TRUE(fs::is_empty(root / "staging"));

    // A second update on the same library must find nothing new to install.
    auto again = run_tool("update" + feed_options(nginx));
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.starts_with("устанавливать нечего")) << again.out;

    // Each ScopedEnv puts the earlier value back in its destructor; APPDATA is redirected so the
    // game's saves land inside the test folder.
    ScopedEnv appdata("APPDATA", (dir / "roaming").string());
    ScopedEnv headless("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv quits("TESSOVAR_DEMO_QUIT_AFTER", "300");
    // The launch returns before the game has written anything, so the world file is polled for up
    // to 30 seconds.
    auto launched = run_tool("launch --root " + quoted(root.string()) + " --id 1.0.0");
    ASSERT_EQ(launched.status, 0) << launched.out;
    fs::path world = dir / "roaming" / "Tessovar" / "saves" / "Демо-мир" / "world.dat";
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(world); }, std::chrono::seconds(30)));
    // The saved world must record the version that wrote it.
    EXPECT_NE(read_text(world).find("1.0.0"), std::string::npos) << read_text(world);
}

}  // namespace
}  // namespace tessovar
