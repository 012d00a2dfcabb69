// tessovar-tool.exe, the Windows build, run under Wine from a folder holding nothing else,
// against the tests' servers on this machine: the player's whole way without a window and the
// maker's release, in folders named in Cyrillic, with an emoji and outside any ANSI code page;
// then the attacks and the network faults of the update tests, through the Windows build of
// the update module (libcurl with Schannel, SHA-256 from CNG).
//
// The Windows build folder is named by TESSOVAR_WINDOWS_BUILD (./dev test-windows sets it);
// without it the tests skip themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "platform/environment.hpp"
#include "tests/support/child.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"
#include "tools/tool/tests/run_tool.hpp"
#include "update/keys.hpp"
#include "update/tests/test_site.hpp"

namespace tessovar {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The address of a server of this machine for the Windows build: by name, since Schannel (as
// libcurl 7.88 drives it) matches a certificate's DNS names only, never its IP addresses.
std::string by_name(const std::string& base_url) {
    std::string url = base_url;
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    return url;
}

// A Linux path as a Windows program under Wine sees it: drive Z: is the root.
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        c = c == '/' ? '\\' : c;
    }
    return text;
}

struct WindowsTool : ::testing::Test {
    fs::path build;
    TempDir dir;
    fs::path bare = dir / "bare";  // the folder the tool runs from, holding nothing else
    fs::path tool;

    void SetUp() override {
        auto named = platform::env("TESSOVAR_WINDOWS_BUILD");
        if (!named || named->empty()) {
            GTEST_SKIP() << "TESSOVAR_WINDOWS_BUILD names no Windows build (./dev test-windows)";
        }
        build = *named;
        fs::create_directories(bare);
        tool = bare / "tessovar-tool.exe";
        fs::copy_file(build / "tools" / "tool" / "tessovar-tool.exe", tool);
    }

    // The roaming folder Wine gives its programs: the prefix's own.
    fs::path wine_roaming() const {
        fs::path prefix = platform::env("WINEPREFIX").value_or((build / "wine-prefix").string());
        return prefix / "drive_c" / "users" / platform::env("USER").value_or("root") / "AppData" /
               "Roaming";
    }

    // Runs the tool under Wine with `args`; its output, errors after it.
    testing::ChildRun run(std::vector<std::string> args,
                          std::vector<platform::EnvironmentEntry> environment = {}) {
        args.insert(args.begin(), tool.string());
        return testing::run_child(build / "wine-run", args, environment);
    }
};

TEST_F(WindowsTool, APlayersWayAndAMakersReleaseInFoldersNamedInEveryScript) {
    const fs::path base = dir / "Иван" / "日本 😀";
    const fs::path secret = base / "И" / "release.secret";
    const fs::path site = base / "сайт";
    const fs::path library = base / "библиотека";
    fs::create_directories(secret.parent_path());

    auto keygen = run({"keygen", "--secret", windows_path(secret)});
    ASSERT_EQ(keygen.status, 0) << keygen.out;
    write_text(base / "keys.txt", keygen.out.substr(0, 64) + "\n");

    // A build of a small Windows game and enough files for several downloads at once.
    auto publish = [&](const std::string& version, const std::string& launcher_version) {
        fs::path files = base / ("сборка " + version);
        fs::remove_all(files);
        fs::create_directories(files / "data");
        fs::copy_file(build / "tools" / "demo-game" / "tessovar-demo-world.exe",
                      files / "game.exe");
        for (int i = 0; i < 24; ++i) {
            write_text(files / "data" / ("кусок " + std::to_string(i)),
                       version + std::string(20000 + i * 977, static_cast<char>('a' + i)));
        }
        std::string launcher = "launcher " + launcher_version + std::string(300000, 'L');
        write_text(base / "tessovar-launcher.new", launcher);
        auto published = run(
            {"publish", "--site", windows_path(site), "--secret", windows_path(secret), "--build",
             windows_path(files), "--version", version, "--channel", "stable", "--run", "game.exe",
             "--title", "Ночь " + version, "--launcher",
             windows_path(base / "tessovar-launcher.new"), "--launcher-version", launcher_version});
        ASSERT_EQ(published.status, 0) << published.out;
    };
    publish("1.0.0", "0.1.3");
    const fs::path manifest = site / "tessovar" / "stable" / "manifest.json";
    // Signed again by hand, as a maker who edits a manifest does: the same key, the same text.
    const std::string published_signature = read_text(manifest.string() + ".sig");
    auto signed_again = run({"sign", "--secret", windows_path(secret), windows_path(manifest)});
    ASSERT_EQ(signed_again.status, 0) << signed_again.out;
    EXPECT_EQ(read_text(manifest.string() + ".sig"), published_signature);
    auto verified = run({"verify", "--keys", windows_path(base / "keys.txt"),
                         windows_path(manifest), windows_path(manifest.string() + ".sig")});
    EXPECT_EQ(verified.status, 0) << verified.out;

    testing::TestCertificates certificates = testing::make_test_certificates(dir / "tls");
    testing::NginxServer nginx(site, certificates);
    const std::vector<std::string> feed = {
        "--feed", by_name(nginx.base_url()),       "--root", windows_path(library),
        "--keys", windows_path(base / "keys.txt"), "--ca",   windows_path(certificates.ca_cert)};
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    auto first = run(with({"update"}, feed));
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_TRUE(fs::exists(library / "versions" / "1.0.0.json"));

    // A newer build with a new launcher, which replaces the running one beside it.
    write_text(base / "tessovar-launcher.exe", "launcher 0.1.3");
    publish("1.1.0", "0.2.0");
    auto second =
        run(with({"update", "--exe", windows_path(base / "tessovar-launcher.exe")}, feed));
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_TRUE(fs::exists(library / "versions" / "1.1.0.json"));
    EXPECT_EQ(read_text(base / "tessovar-launcher.exe"),
              "launcher 0.2.0" + std::string(300000, 'L'));
    EXPECT_EQ(read_text(base / "tessovar-launcher.old.exe"), "launcher 0.1.3");

    // Play the newer version, then the older one: the worlds are backed up first. Wine gives
    // its programs the prefix's own APPDATA whatever the environment says, so the saves are
    // there.
    const fs::path saves = wine_roaming() / "Tessovar" / "saves";
    fs::remove_all(saves);
    auto played = run({"launch", "--root", windows_path(library), "--id", "1.1.0"});
    ASSERT_EQ(played.status, 0) << played.out;
    const fs::path world = saves / "Демо-мир" / "world.dat";
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(world); }))
        << "the game wrote no world";
    auto older = run({"launch", "--root", windows_path(library), "--id", "1.0.0"});
    ASSERT_EQ(older.status, 0) << older.out;
    EXPECT_FALSE(fs::is_empty(library / "backups")) << older.out;

    auto repaired = run({"repair", "--root", windows_path(library)});
    EXPECT_EQ(repaired.status, 0) << repaired.out;
    auto listed = run({"list", "--root", windows_path(library)});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("1.1.0"), std::string::npos) << listed.out;

    // The friends' server card's question, answered by the Linux tool on this machine.
    const int port = 20000 + static_cast<int>(::getpid() % 20000);
    tool::testing::BackgroundTool server({"serve-status", "--port", std::to_string(port), "--name",
                                          "Сервер Ивана", "--protocol", "1"});
    std::string answer;
    EXPECT_TRUE(testing::eventually([&] {
        auto asked = run({"status", "127.0.0.1:" + std::to_string(port), "--json"});
        answer = asked.out;
        return asked.status == 0;
    })) << answer;
    EXPECT_NE(answer.find("Сервер Ивана"), std::string::npos) << answer;

    // Everything went to the log in the data folder.
    std::string log = read_text(library / "launcher.log");
    EXPECT_NE(log.find("установлена версия 1.1.0"), std::string::npos) << log;
    EXPECT_NE(log.find("лаунчер обновлён до 0.2.0"), std::string::npos) << log;
}

// The update tests' hostile and flaky servers, met by the Windows build.
TEST_F(WindowsTool, AttacksFailAndPassingFaultsAreRiddenOut) {
    update::testing::TestSite site;
    update::PublicKey key = site.signer().key();
    write_text(dir / "keys.txt", update::to_hex(key.data(), key.size()) + "\n");
    write_text(dir / "ca.pem", read_text(*site.updater().ca_file));
    std::string content(300000, 'w');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 131 % 251);
    }
    struct Case {
        const char* name;
        std::function<void(testing::TestServer&, const std::string&, const std::string&)> arrange;
        std::string error;  // empty: installed
    };
    const std::vector<Case> cases = {
        {"one byte more",
         [](auto& server, auto& path, auto& body) { server.serve(path, body + "!"); },
         "испорчен: 300001 байт вместо 300000"},
        {"a flipped byte",
         [](auto& server, auto& path, auto& body) {
             std::string flipped = body;
             flipped[1000] ^= 1;
             server.serve(path, flipped);
         },
         "испорчен: хэш не сошёлся"},
        {"an endless body", [](auto& server, auto& path, auto&) { server.endless(path); },
         "испорчен: 300001 байт вместо 300000"},
        {"404", [](auto& server, auto& path, auto&) { server.status(path, 404); },
         "сервер ответил 404"},
        {"503 once", [](auto& server, auto& path, auto&) { server.fail_first(path, 1, 503, 0); },
         ""},
        {"cut half way",
         [](auto& server, auto& path, auto& body) {
             server.cut_first(path, 1, body, 150000, true);
         },
         ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string body = content;
        body[0] = static_cast<char>(i);
        library::FileRef game = site.add_file("game.exe", body);
        const std::string path = site.file_path(game.sha256);
        c.arrange(site.server(), path, body);
        update::Manifest manifest = site.manifest("1." + std::to_string(i), {game});
        manifest.platforms = {{"windows-x86_64", manifest.platforms.begin()->second}};
        site.publish(manifest);
        const fs::path library = dir / ("библиотека " + std::to_string(i));
        auto ran = run({"update", "--feed", by_name(site.server().base_url()), "--root",
                        windows_path(library), "--keys", windows_path(dir / "keys.txt"), "--ca",
                        windows_path(dir / "ca.pem")});
        if (c.error.empty()) {
            EXPECT_EQ(ran.status, 0) << ran.out;
        } else {
            EXPECT_EQ(ran.status, 1) << ran.out;
            EXPECT_NE(ran.out.find(c.error), std::string::npos) << ran.out;
            EXPECT_TRUE(!fs::exists(library / "staging") || fs::is_empty(library / "staging"))
                << ran.out;
        }
    }
}

}  // namespace
}  // namespace tessovar
