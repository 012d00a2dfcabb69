/*
 * Tests assess_update, version_record and release_line against manifests built in memory and
 * version records written into a fresh library. A manifest is rejected when its product, channel
 * or platform does not match. Otherwise two flags come from the installed versions: whether a
 * newer build is offered and whether installing it is required. A launcher build is offered only
 * when it is newer than the running launcher and differs from the running file.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library/install.hpp"
#include "library/json_io.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/manifest.hpp"
#include "update/product.hpp"

namespace tessovar::update {
namespace {

using library::Channel;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

// An arbitrary hex string of SHA-256 length, shared by every file reference in these manifests.
const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A stable tessovar manifest whose only build is for this platform's key and holds one file,
// "game".
Manifest manifest(const std::string& version) {
    Manifest m{.app = "tessovar",
               .channel = Channel::Stable,
               .version = version,
               .published = "2026-12-01T08:00:00Z"};
    m.platforms[std::string(kPlatformKey)] =
        Platform{.run = "game", .files = {library::FileRef{"game", 1, kHash}}};
    return m;
}

struct AssessTest : ::testing::Test {
    TempDir dir;
    fs::path root = dir / "lib";
    void SetUp() override { ASSERT_TRUE(library::Library::open(root)); }

    // Writes a version record into the library, which the assessment then reads as installed.
    void installed(const std::string& id, Channel channel = Channel::Stable,
                   std::optional<std::string> protocol = std::nullopt) {
        library::Version version{.id = id,
                                 .channel = channel,
                                 .date = "2026-01-01",
                                 .title = "t",
                                 .run = "game",
                                 .protocol = protocol};
        ASSERT_TRUE(library::write_json(library::version_file(root, id), version));
    }
    // After a failed assessment the expectation records the error and an empty UpdateCheck is
    // returned, so the test goes on.
    UpdateCheck assess(const Manifest& m, const RunningLauncher& running = {"0.1.3", {}}) {
        auto check = assess_update(m, "tessovar", Channel::Stable, root, running);
        EXPECT_TRUE(check) << check.error().message();
        return check.value_or(UpdateCheck{});
    }
    std::pair<bool, bool> flags(const Manifest& m) {
        UpdateCheck check = assess(m);
        return {check.version_available, check.update_required};
    }
};

TEST_F(AssessTest, ProductChannelAndPlatformMustMatch) {
    Manifest beta = manifest("1.0");
    beta.channel = Channel::Beta;
    EXPECT_EQ(assess_update(beta, "tessovar", Channel::Stable, root, {}).error().message(),
              "манифест не годится: это tessovar/beta, а нужен tessovar/stable");
    Manifest other = manifest("1.0");
    other.app = "other";
    EXPECT_EQ(assess_update(other, "tessovar", Channel::Stable, root, {}).error().message(),
              "манифест не годится: это other/stable, а нужен tessovar/stable");
    Manifest elsewhere = manifest("1.0");
    // Keeps the same build but files it under another platform key only.
    elsewhere.platforms = {{"amiga-m68k", elsewhere.platforms.begin()->second}};
    EXPECT_EQ(assess_update(elsewhere, "tessovar", Channel::Stable, root, {}).error().message(),
              fmt::format("манифест не годится: нет сборки для {}", kPlatformKey));
}

TEST_F(AssessTest, AnEmptyLibraryNeedsTheBuild) {
    EXPECT_EQ(flags(manifest("1.0")), std::make_pair(true, true));
}

// A dev 9.0 alone leaves 1.0 required, yet a manifest for the id 9.0 itself is neither offered nor
// required.
TEST_F(AssessTest, OnlyDevVersionsCountAsNothingInstalled) {
    installed("9.0", Channel::Dev);
    EXPECT_EQ(flags(manifest("1.0")), std::make_pair(true, true));
    EXPECT_EQ(flags(manifest("9.0")), std::make_pair(false, false)) << "installed, even as dev";
}

// The beta 1.2 does not lower the bar: only builds past the stable 1.5 are offered, and none is
// required.
TEST_F(AssessTest, NewerBuildsAreOfferedAndRollbacksAreNot) {
    installed("1.5");
    installed("1.2", Channel::Beta);
    EXPECT_EQ(flags(manifest("1.6")), std::make_pair(true, false));
    EXPECT_EQ(flags(manifest("1.5")), std::make_pair(false, false));
    EXPECT_EQ(flags(manifest("1.4")), std::make_pair(false, false));
    EXPECT_EQ(flags(manifest("1.2")), std::make_pair(false, false));
}

// A minimum equal to the installed 1.5 is met; 1.5.1 is above it, so the update becomes required.
TEST_F(AssessTest, MinimumVersionBoundaries) {
    installed("1.5");
    Manifest m = manifest("2.0");
    m.min_version = "1.5";
    EXPECT_EQ(flags(m), std::make_pair(true, false));
    m.min_version = "1.5.1";
    EXPECT_EQ(flags(m), std::make_pair(true, true));
}

// A required update comes only from a protocol that differs on both sides: none in the manifest,
// or "7" against "7", requires nothing.
TEST_F(AssessTest, ProtocolsMatterOnlyWhenBothSidesHaveOne) {
    installed("1.5", Channel::Stable, "7");
    Manifest m = manifest("2.0");
    EXPECT_EQ(flags(m), std::make_pair(true, false));
    m.protocol = "7";
    EXPECT_EQ(flags(m), std::make_pair(true, false));
    m.protocol = "8";
    EXPECT_EQ(flags(m), std::make_pair(true, true));
}

TEST_F(AssessTest, ALauncherBuildIsOfferedWhenNewerAndNotAlreadyRunning) {
    installed("1.0");
    write_text(dir / "launcher", "running bytes");
    const std::string running_hash =
        "8dfd1bf8e66f4b8e8ecb5c6e6b4d4f5d7e8b0c2e1a6c2f4e36b4a5d8c1e2f3a4";  // not its hash
    Manifest m = manifest("1.0");
    auto& platform = m.platforms.begin()->second;
    struct Case {
        std::string version;
        std::string sha256;
        std::filesystem::path exe;
        bool offered;
    };
    // The running file's real hash, for the case where the offered build is that same file.
    auto own = library::hash_file(dir / "launcher")->sha256;
    const Case cases[] = {
        {"0.1.3", running_hash, dir / "launcher", false},
        {"0.1.2", running_hash, dir / "launcher", false},
        {"0.2.0", running_hash, dir / "launcher", true},
        {"0.2.0", own, dir / "launcher", false},
        {"0.2.0", own, dir / "missing", true},
    };
    for (const Case& c : cases) {
        platform.launcher = LauncherBuild{c.version, library::FileRef{"l", 1, c.sha256}};
        // Cases, in order: the same version, an older one, a newer build with a different hash, a
        // newer build whose hash equals the running file's, and a running file that is missing and
        // so cannot be matched.
        UpdateCheck check = assess(m, {std::string(kLauncherVersion), c.exe});
        EXPECT_EQ(check.launcher_update.has_value(), c.offered) << c.version << " " << c.exe;
    }
}

TEST(VersionRecord, FilledFromTheManifest) {
    Manifest m = manifest("1.4.2-beta+7");
    m.commit = "c0ffee";
    m.notes = {"a"};
    m.protocol = "7";
    UpdateCheck check{.manifest = m, .platform = m.platforms.begin()->second};
    // The date is the day part of the manifest's published time, and the title falls back to
    // "Версия" and the id until the manifest has a title.
    library::Version version = version_record(check);
    EXPECT_EQ(version.id, "1.4.2-beta+7");
    EXPECT_EQ(version.date, "2026-12-01");
    EXPECT_EQ(version.title, "Версия 1.4.2-beta+7");
    EXPECT_EQ(version.run, "game");
    EXPECT_EQ(version.protocol, "7");
    check.manifest.title = "Зима";
    EXPECT_EQ(version_record(check).title, "Зима");
}

TEST(ReleaseLine, SaysWhatIsOffered) {
    Manifest m = manifest("1.5");
    UpdateCheck check{.manifest = m, .platform = m.platforms.begin()->second};
    // Nothing is offered yet, so the line is empty; notes, once given, replace the title in the
    // line.
    EXPECT_EQ(release_line(check), "");
    check.version_available = true;
    EXPECT_EQ(release_line(check), "Вышла 1.5");
    check.manifest.title = "Зима";
    EXPECT_EQ(release_line(check), "Вышла 1.5: Зима");
    check.manifest.notes = {"Снег", "Лёд"};
    check.launcher_update = LauncherBuild{"0.2.0", {}};
    EXPECT_EQ(release_line(check), "Вышла 1.5: Снег · Лёд. Новый лаунчер 0.2.0");
    check.update_required = true;
    EXPECT_EQ(release_line(check),
              "Вышла 1.5: Снег · Лёд. Новый лаунчер 0.2.0. Обновление обязательно");
    check.version_available = false;
    EXPECT_EQ(release_line(check), "Новый лаунчер 0.2.0");
}

}  // namespace
}  // namespace tessovar::update
