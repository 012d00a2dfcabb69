// A hostile or broken update server: every attack ends in its error text, with the library as
// it was and nothing left in the staging folder.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "library/file_ops.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/download.hpp"
#include "update/self_update.hpp"
#include "update/tests/test_site.hpp"
#include "update/tests/update_fixture.hpp"

namespace tessovar::update {
namespace {

using namespace std::chrono_literals;
using library::FileRef;
using tessovar::testing::read_text;
using tessovar::testing::snapshot_tree;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::SigningKey;
using testing::TestSite;
namespace fs = std::filesystem;

// Updates against a test site whose server can be told to misbehave per path.
struct AttackTest : testing::UpdateFixture {
    // Runs an update that must fail with `message` and leave everything as it was.
    void expect_refused(const std::string& message) {
        // Snapshots staging before the run; afterwards it must be unchanged and empty.
        auto before = snapshot_tree(library.root, "staging");
        auto result = update();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), message);
        EXPECT_EQ(snapshot_tree(library.root, "staging"), before);
        EXPECT_TRUE(fs::is_empty(library.root / "staging"));
    }
};

// One byte past the listed size is enough to refuse the body: 11 bytes against 10.
TEST_F(AttackTest, OneByteMoreThanTheSize) {
    FileRef game = site.add_file("bin/game", "0123456789");
    site.server().serve(site.file_path(game.sha256), "0123456789!");
    site.publish(site.manifest("1.0", {game}));
    expect_refused("файл bin/game испорчен: 11 байт вместо 10");
}

// The endless body is cut off once it passes the listed size, so the count is one more than
// 100000.
TEST_F(AttackTest, AnEndlessBody) {
    FileRef game = site.add_file("bin/game", std::string(100000, 'g'));
    site.server().endless(site.file_path(game.sha256));
    site.publish(site.manifest("1.0", {game}));
    expect_refused("файл bin/game испорчен: 100001 байт вместо 100000");
}

// The same length as the listed file, so only the hash check can catch it.
TEST_F(AttackTest, TheRightLengthWithOtherContent) {
    FileRef game = site.add_file("bin/game", "genuine");
    site.server().serve(site.file_path(game.sha256), "forgery");
    site.publish(site.manifest("1.0", {game}));
    expect_refused("файл bin/game испорчен: хэш не сошёлся");
}

TEST_F(AttackTest, AFileMissingOnTheServerAndTheNextRunResumes) {
    std::vector<FileRef> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(site.add_file("f" + std::to_string(i), "content " + std::to_string(i)));
    }
    // The third of five files answers 404, so the run fails partway through.
    site.server().status(site.file_path(files[2].sha256), 404);
    site.publish(site.manifest("1.0", files));

    auto failed = update();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), file_address(files[2]) + ": сервер ответил 404");
    EXPECT_TRUE(library::has_object(library.root, files[0].sha256));
    EXPECT_TRUE(library::has_object(library.root, files[1].sha256));
    EXPECT_FALSE(library::has_object(library.root, files[2].sha256));
    // No version is recorded while one of its files is missing, yet the files already proven stay
    // stored.
    EXPECT_TRUE(library::list_versions(library.root)->versions.empty());
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
    // Files after the missing one may have arrived while it was asked for; the next run
    // fetches exactly those still missing.
    std::vector<bool> stored;
    std::vector<int> asked;
    for (const FileRef& file : files) {
        stored.push_back(library::has_object(library.root, file.sha256));
        asked.push_back(site.server().requests(site.file_path(file.sha256)));
    }

    // Adds the missing file's content to the site again before the second run.
    site.add_file(files[2].path, "content 2");
    auto resumed = update();
    ASSERT_TRUE(resumed) << resumed.error().message();
    EXPECT_EQ(resumed->version, "1.0");
    // Each file stored by the first run is not asked for again, and each missing one is asked for
    // exactly once.
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(site.server().requests(site.file_path(files[i].sha256)) - asked[i],
                  stored[i] ? 0 : 1)
            << "file " << i;
    }
}

TEST_F(AttackTest, ARedirectToPlainHttp) {
    FileRef game = site.add_file("bin/game", "game");
    // A plain http server with the file, so a followed redirect would show up in its request
    // count.
    auto plain = tessovar::testing::TestServer::http();
    plain.serve(site.file_path(game.sha256), "game");
    site.server().redirect(site.file_path(game.sha256),
                           plain.base_url() + site.file_path(game.sha256));
    site.publish(site.manifest("1.0", {game}));
    auto before = snapshot_tree(library.root, "staging");
    auto result = update();
    ASSERT_FALSE(result);
    // The redirect is refused as a connection error, before the plain server is ever reached.
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Connect);
    EXPECT_TRUE(result.error().message().starts_with("нет связи с " + file_address(game) + ": "));
    EXPECT_EQ(plain.requests(site.file_path(game.sha256)), 0);
    // A refused redirect is no failure that passes: it is not asked again.
    EXPECT_EQ(site.server().requests(site.file_path(game.sha256)), 1);
    EXPECT_EQ(snapshot_tree(library.root, "staging"), before);
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));
}

TEST_F(AttackTest, AManifestSignedByAnUnknownKey) {
    SigningKey stranger;
    // Published under a key the updater does not know, so the signature check refuses the
    // manifest.
    site.publish(site.manifest("1.0", {site.add_file("bin/game", "game")}), &stranger);
    expect_refused("подпись манифеста не сходится: обновление отвергнуто");
}

TEST_F(AttackTest, AManifestWithAPathOutOfTheVersionFolder) {
    FileRef game = site.add_file("bin/game", "game");
    FileRef escape = site.add_file("../../escape", "evil");
    Manifest m = site.manifest("1.0", {game, escape});
    site.publish(m);
    // The path check runs before any download, so the escaping file is never requested.
    expect_refused("манифест не годится: запись файла «../../escape»");
    EXPECT_EQ(site.server().requests(site.file_path(escape.sha256)), 0);
}

TEST_F(AttackTest, TwoEntriesSharingOneHashAreFetchedOnce) {
    FileRef a = site.add_file("a.txt", "same bytes");
    // Same hash and size under a second path, so both entries point at one stored object.
    FileRef b = a;
    b.path = "copy/b.txt";
    FileRef game = site.add_file("game", "game");
    site.publish(site.manifest("1.0", {game, a, b}));
    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(site.server().requests(site.file_path(a.sha256)), 1);
    // The progress total counts each distinct hash once, and the whole of it is done.
    EXPECT_EQ(progress.total.load(), game.size + a.size);
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_EQ(read_text(library.root / "runtime" / "1.0" / "copy" / "b.txt"), "same bytes");
}

TEST_F(AttackTest, ABuildWhoseFilesAreAllStoredDownloadsNothing) {
    FileRef game = site.add_file("game", "game");
    FileRef data = site.add_file("data", "data");
    site.publish(site.manifest("1.0", {game, data}));
    ASSERT_TRUE(update());
    // Progress is reset so that the second run's total can be checked to be zero.
    progress.total = 0;
    progress.done = 0;
    site.publish(site.manifest("1.1", {game, data}));
    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->version, "1.1");
    EXPECT_EQ(progress.total.load(), 0u);
    // The one request is the first run's; the 1.1 build is assembled from stored objects alone.
    EXPECT_EQ(site.server().requests(site.file_path(game.sha256)), 1);
    EXPECT_EQ(read_text(library.root / "runtime" / "1.1" / "data"), "data");
}

TEST_F(AttackTest, AStoredFileAGameAppendedToIsFetchedAgain) {
    FileRef game = site.add_file("game", "game");
    FileRef data = site.add_file("data", "data");
    site.publish(site.manifest("1.0", {game, data}));
    ASSERT_TRUE(update());
    // Root may write whatever the mode says; a game running as root could do just this.
    std::ofstream(library.root / "runtime" / "1.0" / "data", std::ios::app) << " and more";

    site.publish(site.manifest("1.1", {game, data}));
    auto result = update();
    ASSERT_TRUE(result) << result.error().message();
    // The second request shows the changed file was fetched again, and the stored object holds the
    // genuine bytes once more.
    EXPECT_EQ(site.server().requests(site.file_path(data.sha256)), 2);
    EXPECT_EQ(read_text(library.root / "runtime" / "1.1" / "data"), "data");
    EXPECT_EQ(read_text(*library::object_path(library.root, data.sha256)), "data");
}

TEST_F(AttackTest, OnlyALauncherBuildIsFetchedAndSwapped) {
    FileRef game = site.add_file("game", "game");
    site.publish(site.manifest("1.0", {game}));
    ASSERT_TRUE(update());
    // The file playing the running launcher, to be swapped for the published build.
    write_text(dir / "bin" / "tessovar-launcher", "old launcher");

    Manifest m = site.manifest("1.0", {game});
    FileRef launcher = site.add_file("tessovar-launcher", "new launcher");
    m.platforms.begin()->second.launcher = LauncherBuild{"0.2.0", launcher};
    site.publish(m);
    auto result = update(dir / "bin" / "tessovar-launcher");
    ASSERT_TRUE(result) << result.error().message();
    // The game 1.0 is installed already, so only the launcher build is reported.
    EXPECT_EQ(*result, (InstallResult{.version = std::nullopt, .launcher_version = "0.2.0"}));
    EXPECT_EQ(site.server().requests(site.file_path(game.sha256)), 1) << "only the first install";
    EXPECT_EQ(read_text(dir / "bin" / "tessovar-launcher"), "new launcher");
    EXPECT_EQ(read_text(dir / "bin" / "tessovar-launcher.old"), "old launcher");
    // The swapped file must be executable by its owner.
    auto perms = fs::status(dir / "bin" / "tessovar-launcher").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_empty(library.root / "staging"));

    // A second check sees the running file is that build already.
    auto again = check_for_update(site.updater(), library.root,
                                  RunningLauncher{"0.1.3", dir / "bin" / "tessovar-launcher"});
    // The running file now hashes to the offered build, so the check offers no launcher.
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->launcher_update);

    // The next start removes the file moved aside.
    remove_leftover_launcher(dir / "bin" / "tessovar-launcher");
    // The next start's cleanup deletes the build moved aside.
    EXPECT_FALSE(fs::exists(dir / "bin" / "tessovar-launcher.old"));
}

// The offer would come back after every check: an error. With the game build installed before
// it, the game is in the result and the launcher build's failure beside it.
TEST_F(AttackTest, ALauncherBuildWithoutTheRunningFileIsAnError) {
    FileRef game = site.add_file("game", "game");
    Manifest m = site.manifest("1.0", {game});
    FileRef launcher = site.add_file("tessovar-launcher", "new launcher");
    m.platforms.begin()->second.launcher = LauncherBuild{"0.2.0", launcher};
    site.publish(m);
    const std::string missing = "tessovar-launcher: не найден файл запущенного лаунчера";
    // No running file is given, so the launcher build cannot be swapped in.
    auto result = update(std::nullopt);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->version, "1.0");
    EXPECT_FALSE(result->launcher_version);
    ASSERT_TRUE(result->launcher_failure);
    EXPECT_EQ(result->launcher_failure->message(), missing);
    // The launcher build is never requested: the missing file is found before any download.
    EXPECT_EQ(site.server().requests(site.file_path(launcher.sha256)), 0);
    EXPECT_TRUE(library::is_file(library::version_file(library.root, "1.0")));

    // Only the launcher build is offered now: its failure is the installation's.
    auto alone = update(std::nullopt);
    // With the game build installed, the launcher's failure is the whole result.
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message(), missing);
}

// However the launcher build's step fails after the game build is installed, the game is
// installed, and the failure is told on its own.
TEST_F(AttackTest, AGameInstalledBeforeTheLauncherBuildFailedIsInstalled) {
    const fs::path exe = dir / "bin" / "tessovar-launcher";
    struct Case {
        const char* name;
        std::function<void(const FileRef& launcher)> arrange;
        // How the launcher build's failure begins.
        std::function<std::string(const FileRef& launcher)> failure;
    };
    const Case cases[] = {
        {"its file is missing on the server",
         [&](const FileRef& launcher) {
             // The launcher build's file answers 404 while the game build is served.
             site.server().status(site.file_path(launcher.sha256), 404);
         },
         [&](const FileRef& launcher) { return file_address(launcher) + ": сервер ответил 404"; }},
        {"the build moved aside cannot go",
         [&](const FileRef&) { write_text(dir / "bin" / "tessovar-launcher.old" / "in-use", "x"); },
         [&](const FileRef&) { return (dir / "bin" / "tessovar-launcher.old").string() + ": "; }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round publishes a new game version, 1.0 then 1.1, so each installs a fresh build.
        const std::string version = "1." + std::to_string(round++);
        // Resets the running file, so each round's check of the old launcher is independent.
        write_text(exe, "old launcher");
        FileRef game = site.add_file("game", "game " + version);
        Manifest m = site.manifest(version, {game});
        FileRef launcher = site.add_file("tessovar-launcher", "new launcher " + version);
        m.platforms.begin()->second.launcher = LauncherBuild{"0.2.0", launcher};
        site.publish(m);
        c.arrange(launcher);

        auto result = update(exe);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->version, version);
        EXPECT_FALSE(result->launcher_version);
        ASSERT_TRUE(result->launcher_failure);
        EXPECT_TRUE(result->launcher_failure->message().starts_with(c.failure(launcher)))
            << result->launcher_failure->message();
        EXPECT_TRUE(library::is_file(library::version_file(library.root, version)));
        // The failed swap leaves the running launcher untouched.
        EXPECT_EQ(read_text(exe), "old launcher");
    }
}

}  // namespace
}  // namespace tessovar::update
