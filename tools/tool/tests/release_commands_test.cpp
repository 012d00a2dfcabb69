// keygen, sign, verify and publish, run as the real binary in temp folders.
#include <gtest/gtest.h>

#include <csignal>

#include "library/json_text.hpp"
#include "library/store.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"
#include "update/keys.hpp"
#include "update/manifest.hpp"
#include "update/product.hpp"

namespace tessovar::tool {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::quoted;
using testing::run_tool;
namespace fs = std::filesystem;

// Runs keygen on `secret` and returns the first line it printed, which the tests use as the public
// key. A failed run is recorded, but its first line is still returned.
std::string keygen(const fs::path& secret) {
    auto run = run_tool("keygen --secret " + quoted(secret.string()));
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out.substr(0, run.out.find('\n'));
}

// Every command answers --help alike: its usage on standard output, exit status 0.
TEST(ToolHelp, EveryCommandPrintsItsUsageOnStandardOutput) {
    // Each command runs in the background and its output is read until it closes. A status of 0
    // from stop rather than -1 means the command ended by itself, or on SIGTERM with status 0,
    // rather than being killed.
    for (std::string command : {"add", "launch", "list", "repair", "hash", "keygen", "sign",
                                "verify", "publish", "check", "update", "status", "serve-status"}) {
        testing::BackgroundTool tool({command, "--help"});
        std::string out;
        while (auto line = tool.read_line()) {
            out += *line + "\n";
        }
        EXPECT_EQ(tool.stop(SIGTERM), 0) << command;
        EXPECT_TRUE(out.starts_with("использование: tessovar-tool " + command + " "))
            << command << ": " << out;
    }
}

// Round trip. keygen gives a 64-character key that parses as release keys and a secret file only
// its owner can read or write. A second keygen onto the same path fails. sign writes
// manifest.json.sig beside the manifest, and verify accepts it with --key or a --keys file. It
// refuses another key's verdict and a manifest changed by one byte.
TEST(KeyCommands, KeygenSignAndVerify) {
    TempDir dir;
    std::string public_key = keygen(dir / "release.secret");
    EXPECT_EQ(public_key.size(), 64u);
    EXPECT_TRUE(update::parse_release_keys(public_key));
    EXPECT_EQ(fs::status(dir / "release.secret").permissions(), fs::perms(0600));

    auto again = run_tool("keygen --secret " + quoted((dir / "release.secret").string()));
    EXPECT_EQ(again.status, 1) << "a secret key is never overwritten";

    write_text(dir / "manifest.json", "{\"app\": \"tessovar\"}");
    ASSERT_EQ(run_tool("sign --secret " + quoted((dir / "release.secret").string()) + " " +
                       quoted((dir / "manifest.json").string()))
                  .status,
              0);
    std::string signature = read_text(dir / "manifest.json.sig");
    // 128 characters and then the trailing newline.
    EXPECT_EQ(signature.size(), 129u);
    EXPECT_EQ(signature.back(), '\n');

    std::string files = quoted((dir / "manifest.json").string()) + " " +
                        quoted((dir / "manifest.json.sig").string());
    EXPECT_EQ(run_tool("verify --key " + public_key + " " + files).status, 0);
    // A keys file may hold comment lines starting with # beside its key lines.
    write_text(dir / "keys.txt", "# ours\n" + public_key + "\n");
    EXPECT_EQ(run_tool("verify --keys " + quoted((dir / "keys.txt").string()) + " " + files).status,
              0);

    std::string other = keygen(dir / "other.secret");
    auto refused = run_tool("verify --key " + other + " " + files);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "подпись манифеста не сходится: обновление отвергнуто\n");

    // Only a trailing space is added, which leaves the same JSON value, yet verify refuses it: the
    // signature covers the exact bytes.
    write_text(dir / "manifest.json", "{\"app\": \"tessovar\"} ");
    EXPECT_EQ(run_tool("verify --key " + public_key + " " + files).status, 1);
}

// The secret file is marked on its first line; given where keys belong it is refused as the
// secret half, and a refused keys line is named, never printed. A secret file from before the
// mark still signs.
TEST(KeyCommands, ASecretKeyIsNeverTakenForKeysNorPrinted) {
    TempDir dir;
    const fs::path secret = dir / "release.secret";
    // The secret file's first line is the mark followed by ": ". The seed is the 64 characters
    // that follow the first newline; it is kept only to check that no output ever contains it.
    std::string public_key = keygen(secret);
    std::string text = read_text(secret);
    ASSERT_TRUE(text.starts_with(std::string(update::kSecretKeyMark) + ": ")) << text;
    std::string seed = text.substr(text.find('\n') + 1, 64);

    write_text(dir / "manifest.json", "{\"app\": \"tessovar\"}");
    ASSERT_EQ(run_tool("sign --secret " + quoted(secret.string()) + " " +
                       quoted((dir / "manifest.json").string()))
                  .status,
              0);
    std::string files = quoted((dir / "manifest.json").string()) + " " +
                        quoted((dir / "manifest.json.sig").string());
    EXPECT_EQ(run_tool("verify --key " + public_key + " " + files).status, 0);

    // The secret file given as --keys is refused by its path, with the whole message fixed, so
    // nothing of the file's content is echoed.
    auto given = run_tool("verify --keys " + quoted(secret.string()) + " " + files);
    EXPECT_EQ(given.status, 1);
    EXPECT_EQ(given.out, secret.string() +
                             ": это секретная половина ключа выпусков, а нужны открытые ключи "
                             "(строки, которые печатает keygen)\n");
    // The same refusal through check. The test asks only for the refusal text and the absence of
    // the seed, not for anything from the feed on loopback port 1.
    auto checked =
        run_tool("check --feed https://127.0.0.1:1 --root " + quoted((dir / "library").string()) +
                 " --keys " + quoted(secret.string()));
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("секретная половина"), std::string::npos) << checked.out;
    EXPECT_EQ(checked.out.find(seed), std::string::npos) << checked.out;

    // A seed without the mark, as keygen wrote it before: whether or not its bytes happen to be
    // a curve point, it is never printed. (One that is a point reads as a key: nothing tells
    // the two halves apart.)
    write_text(dir / "old.secret", seed + "\n");
    // Two keys files: the full 64-character seed, and the seed cut to 62 characters. The second
    // has the wrong length, while the first may or may not read as a key.
    for (const std::string& keys : {"# keys\n" + seed + "\n", "# keys\n" + seed.substr(2) + "\n"}) {
        write_text(dir / "keys.txt", keys);
        auto refused =
            run_tool("verify --keys " + quoted((dir / "keys.txt").string()) + " " + files);
        // Both variants contain the seed's last 62 characters, so this one search catches an echo
        // of either line.
        EXPECT_EQ(refused.out.find(seed.substr(2)), std::string::npos) << refused.out;
        if (refused.status != 0 && refused.out.find("подпись") == std::string::npos) {
            EXPECT_TRUE(refused.out.starts_with((dir / "keys.txt").string() + ", строка 2: "))
                << refused.out;
        }
    }
    auto by_hand = run_tool("verify --key " + seed.substr(2) + " " + files);
    EXPECT_EQ(by_hand.status, 1);
    EXPECT_EQ(by_hand.out, "--key, строка 1: ключ не из 64 шестнадцатеричных знаков\n");

    // The old file still signs, by hand and when publishing.
    ASSERT_EQ(run_tool("sign --secret " + quoted((dir / "old.secret").string()) + " " +
                       quoted((dir / "manifest.json").string()))
                  .status,
              0);
    // The unmarked file signs with the same key pair, so the public key printed for the marked
    // file still verifies.
    EXPECT_EQ(run_tool("verify --key " + public_key + " " + files).status, 0);
    write_text(dir / "build" / "bin" / "game", "game");
    // publish writes site/tessovar/<channel>/manifest.json and its .sig. Verifying them with the
    // same public key shows that the unmarked secret is used for publishing too.
    auto published = run_tool("publish --site " + quoted((dir / "site").string()) + " --secret " +
                              quoted((dir / "old.secret").string()) + " --build " +
                              quoted((dir / "build").string()) +
                              " --version 1.0.0 --channel beta --run bin/game");
    EXPECT_EQ(published.status, 0) << published.out;
    fs::path manifest = dir / "site" / "tessovar" / "beta" / "manifest.json";
    EXPECT_EQ(run_tool("verify --key " + public_key + " " + quoted(manifest.string()) + " " +
                       quoted(manifest.string() + ".sig"))
                  .status,
              0);
}

// Each test gets a fresh folder, a new key pair, a build with bin/game and data.txt, and a
// separate launcher file. publish always passes the same secret, build, channel beta and run path,
// and appends `extra` last, so a later option such as --channel or --run is given after the fixed
// one.
struct PublishTest : ::testing::Test {
    TempDir dir;
    fs::path site = dir / "site";
    std::string public_key;
    void SetUp() override {
        public_key = keygen(dir / "release.secret");
        write_text(dir / "build" / "bin" / "game", "game");
        write_text(dir / "build" / "data.txt", "data");
        write_text(dir / "launcher", "new launcher");
    }
    int publish(const std::string& version, const std::string& extra = "") {
        auto run = run_tool("publish --site " + quoted(site.string()) + " --secret " +
                            quoted((dir / "release.secret").string()) + " --build " +
                            quoted((dir / "build").string()) + " --version " + version +
                            " --channel beta --run bin/game " + extra);
        // A failing publish must explain itself: any nonzero status needs some output.
        EXPECT_TRUE(run.status == 0 || !run.out.empty());
        last_output = run.out;
        return run.status;
    }
    // Reads the beta manifest, requires its signature to verify under the fixture's public key,
    // and parses it. On a parse failure the failure is recorded and a default-constructed Manifest
    // is returned.
    update::Manifest manifest() {
        fs::path path = site / "tessovar" / "beta" / "manifest.json";
        std::string text = read_text(path);
        auto keys = update::parse_release_keys(public_key);
        EXPECT_TRUE(
            update::verify_manifest_signature(*keys, text, read_text(path.string() + ".sig")));
        auto parsed = update::parse_manifest(text);
        EXPECT_TRUE(parsed) << parsed.error();
        return parsed.value_or(update::Manifest{});
    }
    std::string last_output;
};

TEST_F(PublishTest, LaysOutASignedSite) {
    // Every optional field at once. The notes keep the order they were given in, and the launcher
    // is published with its own version.
    ASSERT_EQ(publish("1.2.0",
                      "--title Зима --note 'Снег' --note 'Лёд' --protocol 7 "
                      "--min-version 1.0 --commit abc --published 2026-12-01 "
                      "--launcher " +
                          quoted((dir / "launcher").string()) + " --launcher-version 0.2.0"),
              0)
        << last_output;
    update::Manifest m = manifest();
    EXPECT_EQ(m.app, "tessovar");
    EXPECT_EQ(m.version, "1.2.0");
    EXPECT_EQ(m.notes, (std::vector<std::string>{"Снег", "Лёд"}));
    EXPECT_EQ(m.published, "2026-12-01");
    const update::Platform& platform = m.platforms.at(std::string(update::kPlatformKey));
    // The two build files only; the launcher is not in this list.
    ASSERT_EQ(platform.files.size(), 2u);
    // Files come in path order, "bin/game" before "data.txt".
    EXPECT_EQ(platform.files[0].path, "bin/game");
    for (const auto& file : platform.files) {
        // Objects are stored under files/<sha256>, and each holds exactly the build file's bytes.
        EXPECT_EQ(read_text(site / "tessovar" / "files" / file.sha256),
                  read_text(dir / "build" / file.path));
    }
    ASSERT_TRUE(platform.launcher);
    EXPECT_EQ(platform.launcher->version, "0.2.0");
    EXPECT_EQ(read_text(site / "tessovar" / "files" / platform.launcher->file.sha256),
              "new launcher");
}

// A symlink to a file that reads differently on every open. publish must hash and store the same
// read, so the bytes stored under each name must hash back to that name, with the listed size.
TEST_F(PublishTest, PublishesTheContentItHashed) {
    // A file that reads differently every time: the hash must be that of the published bytes.
    fs::create_symlink("/proc/sys/kernel/random/uuid", dir / "build" / "uuid");
    ASSERT_EQ(publish("1.2.0"), 0) << last_output;
    update::Manifest m = manifest();
    const update::Platform& platform = m.platforms.at(std::string(update::kPlatformKey));
    bool seen = false;
    for (const auto& file : platform.files) {
        auto id = library::hash_file(site / "tessovar" / "files" / file.sha256);
        ASSERT_TRUE(id) << file.path;
        EXPECT_EQ(id->sha256, file.sha256) << file.path;
        EXPECT_EQ(id->size, file.size) << file.path;
        // The linked file must be published as an ordinary entry, not skipped.
        seen = seen || file.path == "uuid";
    }
    EXPECT_TRUE(seen);
    // Every stored object, listed or not, is named by the hash of its own content.
    for (const auto& entry : fs::directory_iterator(site / "tessovar" / "files")) {
        auto id = library::hash_file(entry.path());
        ASSERT_TRUE(id);
        EXPECT_EQ(id->sha256, entry.path().filename().string());
    }
}

// A directory symlink inside the build is followed, and its files are listed under the link's
// name. "assets/…" sorts before "bin/game".
TEST_F(PublishTest, FollowsLinkedFoldersOfTheBuild) {
    write_text(dir / "shared" / "textures" / "stone.png", "stone");
    fs::create_directory_symlink(dir / "shared", dir / "build" / "assets");
    ASSERT_EQ(publish("1.2.0"), 0) << last_output;
    update::Manifest m = manifest();
    const update::Platform& platform = m.platforms.at(std::string(update::kPlatformKey));
    std::vector<std::string> paths;
    for (const auto& file : platform.files) {
        paths.push_back(file.path);
    }
    EXPECT_EQ(paths,
              (std::vector<std::string>{"assets/textures/stone.png", "bin/game", "data.txt"}));
}

// File names are UTF-8 text in the manifest, whatever the system's code page.
TEST_F(PublishTest, NamesTheFilesOfTheBuildInUtf8) {
    // The UTF-8 path is expected after the ASCII ones, which is where it falls when the bytes of
    // UTF-8 text are compared.
    write_text(dir / "build" / "мир" / "日本 😀.dat", "world");
    ASSERT_EQ(publish("1.2.0"), 0) << last_output;
    update::Manifest m = manifest();
    const update::Platform& platform = m.platforms.at(std::string(update::kPlatformKey));
    std::vector<std::string> paths;
    for (const auto& file : platform.files) {
        paths.push_back(file.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"bin/game", "data.txt", "мир/日本 😀.dat"}));
}

// First a manifest is faked with a second platform copied from ours. Republishing the same version
// keeps "other-os" and replaces only our own entry. Publishing a new version drops it, since it
// belonged to the old version.
TEST_F(PublishTest, KeepsOtherPlatformsOfTheSameVersionOnly) {
    ASSERT_EQ(publish("1.2.0"), 0) << last_output;
    // Another platform's build of the same version, published by its own machine.
    fs::path path = site / "tessovar" / "beta" / "manifest.json";
    update::Manifest m = manifest();
    m.platforms["other-os"] = m.platforms.at(std::string(update::kPlatformKey));
    // The rewritten manifest no longer matches its .sig. The next manifest() expects a valid
    // signature again, so publish must sign afresh.
    write_text(path, update::manifest_json(m));
    write_text(dir / "build" / "bin" / "game", "game, rebuilt");

    ASSERT_EQ(publish("1.2.0"), 0) << last_output;
    m = manifest();
    EXPECT_EQ(m.platforms.size(), 2u);
    // The copied entry still holds the first build's hash, so unequal hashes show that ours was
    // replaced and other-os was carried over unchanged.
    EXPECT_NE(m.platforms.at(std::string(update::kPlatformKey)).files[0].sha256,
              m.platforms.at("other-os").files[0].sha256);

    ASSERT_EQ(publish("1.3.0"), 0) << last_output;
    EXPECT_EQ(manifest().platforms.size(), 1u);
}

TEST_F(PublishTest, RefusesWhatALauncherWouldRefuse) {
    // An unknown channel is a usage error (2). A bad version and a missing run file are refusals
    // (1), and after all three no manifest exists.
    EXPECT_EQ(publish("1.2.0", "--channel dev"), 2);
    // The single quotes make '1 2' one shell word, so the tool sees a version containing a space.
    EXPECT_EQ(publish("'1 2'"), 1);
    EXPECT_NE(last_output.find("версия «1 2»"), std::string::npos) << last_output;
    EXPECT_EQ(publish("1.2.0", "--run bin/none"), 1);
    EXPECT_FALSE(fs::exists(site / "tessovar" / "beta" / "manifest.json"));
}

}  // namespace
}  // namespace tessovar::tool
