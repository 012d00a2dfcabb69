// The update command against a site published by the tool and served by nginx over HTTPS on
// loopback: a launcher build on the site is fetched only for a launcher file named by --exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::quoted;
using testing::run_tool;
using testing::ToolRun;
namespace fs = std::filesystem;

struct UpdateCommand : ::testing::Test {
    TempDir dir;
    tessovar::testing::TestCertificates certificates =
        tessovar::testing::make_test_certificates(dir / "tls");
    fs::path site = dir / "site";
    fs::path root = dir / "library";
    fs::path exe = dir / "installed" / "tessovar-launcher";
    std::string launcher_sha256;

    // Version 1.0.0 of a small game and a launcher build newer than any real one, signed with
    // a key of the test's own.
    void SetUp() override {
        ToolRun keygen = run_tool("keygen --secret " + quoted((dir / "release.secret").string()));
        ASSERT_EQ(keygen.status, 0) << keygen.out;
        write_text(dir / "keys.txt", keygen.out.substr(0, 64) + "\n");
        write_text(dir / "build" / "bin" / "game", "#!/bin/sh\n");
        write_text(dir / "build" / "data.txt", "grass\n");
        write_text(dir / "new-launcher", "#!/bin/sh\necho new launcher\n");
        ToolRun published =
            run_tool("publish --site " + quoted(site.string()) + " --secret " +
                     quoted((dir / "release.secret").string()) + " --build " +
                     quoted((dir / "build").string()) +
                     " --version 1.0.0 --channel stable --run bin/game --launcher " +
                     quoted((dir / "new-launcher").string()) + " --launcher-version 99.0.0");
        ASSERT_EQ(published.status, 0) << published.out;
        auto id = library::hash_file(dir / "new-launcher");
        ASSERT_TRUE(id);
        launcher_sha256 = id->sha256;
        write_text(exe, "#!/bin/sh\necho old launcher\n");
    }
    ToolRun update(const tessovar::testing::NginxServer& nginx, const std::string& extra = "") {
        return run_tool("update --feed " + nginx.base_url() + " --root " + quoted(root.string()) +
                        " --keys " + quoted((dir / "keys.txt").string()) + " --ca " +
                        quoted(certificates.ca_cert.string()) + extra);
    }
};

TEST_F(UpdateCommand, WithoutExeInstallsTheGameAndLeavesTheLauncherBuild) {
    tessovar::testing::NginxServer nginx(site, certificates);
    ToolRun installed = update(nginx);
    ASSERT_EQ(installed.status, 0) << installed.out << nginx.log();
    EXPECT_TRUE(installed.out.starts_with("установлена версия 1.0.0 (скачано ")) << installed.out;
    EXPECT_EQ(std::count(installed.out.begin(), installed.out.end(), '\n'), 1) << installed.out;
    auto versions = library::list_versions(root);
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->versions.size(), 1u);
    EXPECT_EQ(versions->versions[0].id, "1.0.0");

    // Now the site offers only the launcher build, and there is no launcher file to replace.
    ToolRun again = update(nginx);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out, "устанавливать нечего: 1.0.0 — самая новая версия\n");
    EXPECT_EQ(nginx.access_log().find(launcher_sha256), std::string::npos) << nginx.access_log();
    EXPECT_EQ(read_text(exe), "#!/bin/sh\necho old launcher\n");

    // Named with --exe, the launcher file gets the new build.
    ToolRun swapped = update(nginx, " --exe " + quoted(exe.string()));
    EXPECT_EQ(swapped.status, 0) << swapped.out << nginx.log();
    EXPECT_EQ(swapped.out, "лаунчер обновлён до 99.0.0: новый заработает после перезапуска\n");
    EXPECT_EQ(read_text(exe), "#!/bin/sh\necho new launcher\n");
}

// A feed with a user name or password would be written to launcher.log and into every error
// that names a file of the server: it is refused before anything is asked or logged, with the
// launcher's own message for such an address.
TEST_F(UpdateCommand, AFeedWithCredentialsIsRefusedAndNeverLogged) {
    tessovar::testing::NginxServer nginx(site, certificates);
    const std::string address =
        "https://maker:s3cret-token@" + nginx.base_url().substr(std::string("https://").size());
    fs::create_directories(root);
    for (const std::string command : {"check", "update"}) {
        ToolRun refused =
            run_tool(command + " --feed " + quoted(address) + " --root " + quoted(root.string()) +
                     " --keys " + quoted((dir / "keys.txt").string()) + " --ca " +
                     quoted(certificates.ca_cert.string()) + " --verbose");
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_EQ(refused.out,
                  "После https:// нужен адрес сервера, например "
                  "updates.tessovar.games\n")
            << command;
    }
    EXPECT_FALSE(fs::exists(root / "versions" / "1.0.0.json"));
    EXPECT_EQ(read_text(root / "launcher.log").find("s3cret"), std::string::npos);
}

// The launcher build fails after the game build is installed: both are told, each on its own,
// and the exit status is the one --help gives for it.
TEST_F(UpdateCommand, AGameInstalledBeforeTheLauncherBuildFailedIsReportedAsInstalled) {
    fs::remove(site / "tessovar" / "files" / launcher_sha256);
    tessovar::testing::NginxServer nginx(site, certificates);
    ToolRun run = update(nginx, " --exe " + quoted(exe.string()));
    EXPECT_EQ(run.status, 3) << run.out;
    EXPECT_TRUE(run.out.starts_with("установлена версия 1.0.0 (скачано ")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nлаунчер не обновлён: " + nginx.base_url() +
                                  "/tessovar/files/" + launcher_sha256 + ": сервер ответил 404\n"))
        << run.out;
    auto versions = library::list_versions(root);
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->versions.size(), 1u);
    EXPECT_EQ(read_text(exe), "#!/bin/sh\necho old launcher\n");
    const std::string log = read_text(root / "launcher.log");
    EXPECT_NE(log.find(": сервер ответил 404\n"), std::string::npos) << log;
    EXPECT_NE(log.find("установлена версия 1.0.0\n"), std::string::npos) << log;

    ToolRun help = run_tool("update --help");
    EXPECT_NE(help.out.find("3 — игра поставлена, а новая сборка лаунчера нет"), std::string::npos)
        << help.out;
}

// A launcher swap stopped between its two renames (Windows moves the running file aside first)
// left the launcher only under its old-build name: the tool puts it back before anything else,
// whatever happens to the update after that.
TEST_F(UpdateCommand, ALauncherLeftOnlyUnderItsOldNameIsPutBackFirst) {
    tessovar::testing::NginxServer nginx(site, certificates);
    ASSERT_EQ(update(nginx).status, 0);
    const fs::path old = dir / "installed" / "tessovar-launcher.old";
    fs::rename(exe, old);
    // The launcher build is gone from the site: the update fails before any swap.
    fs::remove(site / "tessovar" / "files" / launcher_sha256);

    ToolRun run = update(nginx, " --exe " + quoted(exe.string()));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("лаунчер возвращён на место: " + exe.string() + "\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(read_text(exe), "#!/bin/sh\necho old launcher\n");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_NE(read_text(root / "launcher.log").find("лаунчер возвращён на место: " + exe.string()),
              std::string::npos);
}

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// With --verbose, each command prints on standard error the very lines it adds to the
// library's launcher.log: the check, the download, the install, the launch with its backup, a
// failure with its message.
TEST_F(UpdateCommand, VerboseShowsTheLinesThatGoToTheLog) {
    tessovar::testing::NginxServer nginx(site, certificates);
    const fs::path errors = dir / "errors.txt";
    const std::string to_errors = " --verbose 2>>" + quoted(errors.string());
    const std::string environment =
        std::string(testing::kPlainLocale) + " APPDATA=" + quoted((dir / "appdata").string());
    write_text(dir / "appdata" / "Tessovar" / "saves" / "Остров" / "world.dat", "world\n");

    ToolRun updated = update(nginx, to_errors);
    ASSERT_EQ(updated.status, 0) << updated.out << read_text(errors);
    // 99.0.0 was played last: starting 1.0.0 backs the worlds up first.
    ASSERT_TRUE(library::save_state(
        root, {.selected = "1.0.0", .newest_played = library::Played{"99.0.0", "2026-12-01"}}));
    ToolRun launched =
        run_tool("launch --root " + quoted(root.string()) + " --id 1.0.0" + to_errors, environment);
    ASSERT_EQ(launched.status, 0) << launched.out << read_text(errors);
    // Port 1 on loopback: nothing answers there.
    ToolRun refused =
        run_tool("check --feed https://127.0.0.1:1 --root " + quoted(root.string()) + to_errors);
    ASSERT_EQ(refused.status, 1) << refused.out;

    const std::vector<std::string> logged = lines_of(read_text(root / "launcher.log"));
    std::vector<std::string> shown;
    for (const std::string& line : lines_of(read_text(errors))) {
        // The check's failure is said once more without a time, as without --verbose.
        if (line.size() > 21 && line[10] == 'T' && line.substr(19, 2) == "Z ") {
            shown.push_back(line);
        }
    }
    EXPECT_EQ(shown, logged);
    ASSERT_EQ(logged.size(), 5u) << read_text(root / "launcher.log");
    std::vector<std::string> events;
    for (const std::string& line : logged) {
        events.push_back(line.substr(21));
    }
    EXPECT_EQ(events[0], "проверка обновлений " + nginx.base_url() +
                             ": есть 1.0.0, обязательна; есть лаунчер 99.0.0");
    EXPECT_TRUE(std::regex_match(
        events[1], std::regex("загрузка 1\\.0\\.0: получено [0-9]+ байт, повторов [0-9]+, готово")))
        << events[1];
    EXPECT_EQ(events[2], "установлена версия 1.0.0");
    const std::string backups = (root / "backups").string() + "/";
    EXPECT_TRUE(events[3].starts_with("запуск 1.0.0, миры в резерве: " + backups)) << events[3];
    EXPECT_TRUE(
        events[4].starts_with("проверка обновлений https://127.0.0.1:1: сбой: нет связи "
                              "с https://127.0.0.1:1"))
        << events[4];
}

}  // namespace
}  // namespace tessovar::tool
