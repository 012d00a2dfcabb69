// tessovar-launcher.exe, the Windows build of the launcher, run under Wine on the X display of
// ./dev test-windows the way a player meets it: started on a data folder named in Cyrillic,
// with an emoji and outside any ANSI code page, it checks this machine's nginx over HTTPS,
// downloads and installs a Windows game build, plays it (the world shows on the worlds card) and
// ends within its bound when the system closes it; started from a download folder it installs
// itself; offered a new launcher build it swaps it in while it runs and starts it again on the
// same data folder. Keys and clicks go in through the X server (xdotool), and screenshots of
// the main states go to build/windows-cross/screenshots.
//
// The Windows build folder is named by TESSOVAR_WINDOWS_BUILD and the display by
// TESSOVAR_WINE_DISPLAY (./dev test-windows sets both); without them, or without a launcher in
// that build (Qt for Windows not made on this machine), the tests skip themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "tests/support/child.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"

namespace tessovar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A Linux path as a Windows program under Wine sees it: drive Z: is the root.
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        c = c == '/' ? '\\' : c;
    }
    return text;
}

// The address of a server of this machine for the Windows build: by name, since Schannel (as
// libcurl 7.88 drives it) matches a certificate's DNS names only.
std::string by_name(const std::string& base_url) {
    std::string url = base_url;
    url.replace(url.find("127.0.0.1"), 9, "localhost");
    return url;
}

struct Pixel {
    int r = 0, g = 0, b = 0;
};

// A screenshot of the whole display, as ImageMagick's import takes it.
struct Shot {
    int width = 0;
    int height = 0;
    std::string rgb;  // width * height * 3 bytes

    Pixel at(int x, int y) const {
        std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
                static_cast<unsigned char>(rgb[i + 2])};
    }
};

// Reads a binary PPM (P6, 8 bits) as import writes it.
std::optional<Shot> read_ppm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int max = 0;
    Shot shot;
    if (!(in >> magic >> shot.width >> shot.height >> max) || magic != "P6" || max != 255) {
        return std::nullopt;
    }
    in.get();
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    if (!in.read(shot.rgb.data(), static_cast<std::streamsize>(shot.rgb.size()))) {
        return std::nullopt;
    }
    return shot;
}

// Where a window lies on the display.
struct Placement {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// A rectangle of the launcher window in its own logical pixels, which are the display's here.
struct Area {
    int x, y, width, height;
};

// Whether two screenshots differ inside `area` of the window placed at `window`.
bool differ(const Shot& a, const Shot& b, const Placement& window, const Area& area) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            Pixel p = a.at(window.x + x, window.y + y);
            Pixel q = b.at(window.x + x, window.y + y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) {
                return true;
            }
        }
    }
    return false;
}

struct WindowsLauncher : ::testing::Test {
    fs::path build;
    std::string display;
    TempDir dir;
    fs::path shots;

    void SetUp() override {
        auto named = platform::env("TESSOVAR_WINDOWS_BUILD");
        auto shown = platform::env("TESSOVAR_WINE_DISPLAY");
        if (!named || named->empty() || !shown || shown->empty()) {
            GTEST_SKIP() << "TESSOVAR_WINDOWS_BUILD and TESSOVAR_WINE_DISPLAY name no Windows "
                            "build and display (./dev test-windows)";
        }
        build = *named;
        display = *shown;
        if (!fs::exists(build / "app" / "tessovar-launcher.exe")) {
            GTEST_SKIP() << "the Windows build has no launcher: Qt for Windows is not made on "
                            "this machine (./dev deps --windows)";
        }
        shots = build / "screenshots";
        fs::create_directories(shots);
        fs::remove_all(saves());
    }

    void TearDown() override {
        // Whatever a failed test left running goes, so that the next one starts alone.
        if (!build.empty()) {
            testing::run_child(build / "wine-run",
                               {"taskkill", "/f", "/im", "tessovar-launcher.exe"});
        }
    }

    fs::path wine_user() const {
        fs::path prefix = platform::env("WINEPREFIX").value_or((build / "wine-prefix").string());
        return prefix / "drive_c" / "users" / platform::env("USER").value_or("root");
    }
    // The folders Wine gives its programs as APPDATA and LOCALAPPDATA, whatever the environment
    // says: the prefix's own.
    fs::path saves() const { return wine_user() / "AppData" / "Roaming" / "Tessovar" / "saves"; }
    fs::path local_app_data() const { return wine_user() / "AppData" / "Local"; }

    testing::ChildRun wine(std::vector<std::string> args,
                           std::vector<platform::EnvironmentEntry> environment = {}) {
        return testing::run_child(build / "wine-run", args, environment);
    }

    testing::ChildRun x(const std::string& program, std::vector<std::string> args) {
        return testing::run_child(program, args, {{"DISPLAY", display}});
    }

    // Starts a Windows program under Wine in the background.
    testing::Child start(const fs::path& program, std::vector<std::string> args,
                         std::vector<platform::EnvironmentEntry> environment = {}) {
        args.insert(args.begin(), program.string());
        return testing::Child({.program = build / "wine-run",
                               .args = args,
                               .environment = environment,
                               .output = testing::ChildOutput::Log,
                               .log = dir / ("wine-" + program.filename().string() + ".log")});
    }

    // The launcher's window once it is on the display.
    std::optional<Placement> launcher_window(std::chrono::milliseconds limit = 60s) {
        Placement found;
        bool shown = testing::eventually(
            [&] {
                auto searched = x("xdotool", {"search", "--onlyvisible", "--name", "^TESSOVAR$"});
                if (searched.status != 0 || searched.out.empty()) {
                    return false;
                }
                found.id = searched.out.substr(0, searched.out.find('\n'));
                auto geometry = x("xdotool", {"getwindowgeometry", "--shell", found.id});
                std::istringstream lines(geometry.out);
                std::string line;
                while (std::getline(lines, line)) {
                    auto value = [&](const char* key) {
                        return line.rfind(key, 0) == 0
                                   ? std::stoi(line.substr(std::string(key).size()))
                                   : -1;
                    };
                    if (int v = value("X="); v >= 0)
                        found.x = v;
                    if (int v = value("Y="); v >= 0)
                        found.y = v;
                    if (int v = value("WIDTH="); v >= 0)
                        found.width = v;
                    if (int v = value("HEIGHT="); v >= 0)
                        found.height = v;
                }
                return found.width > 0;
            },
            limit);
        if (!shown) {
            return std::nullopt;
        }
        return found;
    }

    // The whole display now, kept as NAME.png among the screenshots.
    Shot screenshot(const std::string& name) {
        fs::path ppm = dir / (name + ".ppm");
        auto taken = x("import", {"-silent", "-window", "root", ppm.string()});
        EXPECT_EQ(taken.status, 0) << taken.out;
        x("convert", {ppm.string(), (shots / ("launcher-" + name + ".png")).string()});
        auto shot = read_ppm(ppm);
        EXPECT_TRUE(shot.has_value()) << name;
        return shot.value_or(Shot{});
    }

    void key(const Placement& window, const std::string& name) {
        x("xdotool", {"windowfocus", "--sync", window.id});
        auto pressed = x("xdotool", {"key", "--window", window.id, name});
        EXPECT_EQ(pressed.status, 0) << pressed.out;
    }

    void click(const Placement& window, int at_x, int at_y) {
        auto clicked = x("xdotool", {"mousemove", "--sync", std::to_string(window.x + at_x),
                                     std::to_string(window.y + at_y), "click", "1"});
        EXPECT_EQ(clicked.status, 0) << clicked.out;
    }

    // Waits until the screen shows `colour` (a primary button's fill) inside `area` of the
    // window, and gives that spot's middle in the window.
    std::optional<std::pair<int, int>> find_colour(const Placement& window, Pixel colour,
                                                   const Area& area, const std::string& name) {
        std::optional<std::pair<int, int>> spot;
        testing::eventually(
            [&] {
                Shot shot = screenshot(name);
                long sum_x = 0, sum_y = 0, count = 0;
                for (int y = area.y; y < area.y + area.height && shot.width > 0; ++y) {
                    for (int x = area.x; x < area.x + area.width; ++x) {
                        Pixel p = shot.at(window.x + x, window.y + y);
                        if (p.r == colour.r && p.g == colour.g && p.b == colour.b) {
                            sum_x += x;
                            sum_y += y;
                            ++count;
                        }
                    }
                }
                // A button, not a stray pixel of the scene.
                if (count < 200) {
                    return false;
                }
                spot = std::pair<int, int>{static_cast<int>(sum_x / count),
                                           static_cast<int>(sum_y / count)};
                return true;
            },
            30s);
        return spot;
    }

    // Whether some process of this machine runs with a command line holding `text` (Wine shows
    // a Windows program's own command line there).
    static bool running_with(const std::string& text) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            std::string line((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            for (char& c : line) {
                c = c == '\0' ? ' ' : c;
            }
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Publishes a build of the windowless demo game with the Windows tool, signed with the
    // Windows build's own key, which its launcher trusts. `data` bytes of world data come with
    // it; `launcher`, when given, is published as the launcher build of `launcher_version`.
    void publish(const fs::path& site, const std::string& version, std::size_t data,
                 std::optional<fs::path> launcher = std::nullopt,
                 const std::string& launcher_version = "") {
        fs::path files = dir / ("сборка " + version);
        fs::remove_all(files);
        fs::create_directories(files / "data");
        fs::copy_file(build / "tools" / "demo-game" / "tessovar-demo-world.exe",
                      files / "game.exe");
        std::string block(data, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>((i * 2654435761u + version.size()) >> 13);
        }
        write_text(files / "data" / "земля.pak", block);
        std::vector<std::string> args = {(build / "tools" / "tool" / "tessovar-tool.exe").string(),
                                         "publish",
                                         "--site",
                                         windows_path(site),
                                         "--secret",
                                         windows_path(build / "test-keys" / "release.secret"),
                                         "--build",
                                         windows_path(files),
                                         "--version",
                                         version,
                                         "--channel",
                                         "stable",
                                         "--run",
                                         "game.exe",
                                         "--title",
                                         "Ночь " + version};
        if (launcher) {
            args.insert(args.end(), {"--launcher", windows_path(*launcher), "--launcher-version",
                                     launcher_version});
        }
        auto published = wine(args);
        ASSERT_EQ(published.status, 0) << published.out;
    }

    // Ends the launcher the way Windows' task list does (WM_CLOSE to its window) and gives the
    // time it took to end.
    std::chrono::milliseconds close_through_the_system(testing::Child& launcher) {
        auto asked = std::chrono::steady_clock::now();
        auto closed = wine({"taskkill", "/im", "tessovar-launcher.exe"});
        EXPECT_EQ(closed.status, 0) << closed.out;
        auto end = launcher.wait_for(30s);
        EXPECT_TRUE(end.has_value()) << "the launcher did not end";
        if (end) {
            EXPECT_EQ(end->status, 0);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - asked);
    }
};

// The launcher's regions, in its window's pixels (1120 x 700).
constexpr Area kWorldsCard{780, 40, 340, 660};
constexpr Pixel kButtonOrange{0xFF, 0x9D, 0x3D};

TEST_F(WindowsLauncher, APlayersWayInFoldersNamedInEveryScript) {
    const fs::path base = dir / "Иван" / "日本 😀";
    const fs::path site = base / "сайт";
    const fs::path library = base / "библиотека";
    const fs::path exe = base / "И" / "tessovar-launcher.exe";
    fs::create_directories(exe.parent_path());
    fs::copy_file(build / "app" / "tessovar-launcher.exe", exe);
    publish(site, "0.1.0", 6 << 20);

    testing::TestCertificates certificates = testing::make_test_certificates(dir / "tls");
    // Slow enough that the download shows on the screen for a few seconds.
    testing::NginxServer nginx(site, certificates, false, {.bytes_per_second = 2 << 20});
    fs::create_directories(library);
    write_text(library / "launcher.cfg", "{\"feed\": \"" + by_name(nginx.base_url()) + "\"}\n");

    auto launcher = start(exe, {"--root", windows_path(library)},
                          {{"TESSOVAR_CA_FILE", windows_path(certificates.ca_cert)}});
    auto window = launcher_window();
    ASSERT_TRUE(window) << read_text(dir / "wine-tessovar-launcher.exe.log");
    EXPECT_EQ(window->width, 1120);
    EXPECT_EQ(window->height, 700);
    screenshot("first-run");

    // A fresh library downloads the offered game by itself; while it does, 0.2.0 appears on the
    // site, and the check after the download offers it.
    ASSERT_TRUE(testing::eventually(
        [&] { return nginx.access_log().find("/tessovar/files/") != std::string::npos; }, 60s))
        << nginx.access_log();
    std::this_thread::sleep_for(1s);
    screenshot("download");
    publish(site, "0.2.0", 1 << 20);
    const fs::path log = library / "launcher.log";
    ASSERT_TRUE(testing::eventually(
        [&] { return read_text(log).find("установлена версия 0.1.0") != std::string::npos; }, 120s))
        << read_text(log);
    ASSERT_TRUE(testing::eventually(
        [&] { return read_text(log).find("есть 0.2.0") != std::string::npos; }, 60s))
        << read_text(log);
    EXPECT_TRUE(fs::exists(library / "runtime" / "0.1.0" / "game.exe"));
    std::this_thread::sleep_for(1s);
    Shot offered = screenshot("update-offer");

    // Enter plays the selected version: the game writes its world, and the worlds card shows it.
    key(*window, "Return");
    const fs::path world = saves() / "Демо-мир" / "world.dat";
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(world); }, 60s)) << read_text(log);
    EXPECT_NE(read_text(log).find("запуск 0.1.0"), std::string::npos) << read_text(log);
    bool shown = testing::eventually(
        [&] { return differ(offered, screenshot("world"), *window, kWorldsCard); }, 30s);
    EXPECT_TRUE(shown) << "the worlds card did not change";

    // The update-server link at the bottom left opens its dialog; Escape closes it.
    click(*window, 80, 700 - 22);
    std::this_thread::sleep_for(1500ms);
    screenshot("dialog");
    key(*window, "Escape");

    // Closed through the system, it ends within its bound (3 s for library writes, and Wine's
    // own start and end around it).
    auto took = close_through_the_system(launcher);
    std::cout << "closed through the system in " << took.count() << " ms\n";
    EXPECT_LT(took, 10s);
    EXPECT_FALSE(running_with("tessovar-launcher.exe"));
}

// Qt's own options and words the launcher does not know reach neither Qt nor the launcher: the
// window opens on the data folder given, as without them.
TEST_F(WindowsLauncher, ArgumentsItDoesNotKnowAreIgnored) {
    const std::vector<std::vector<std::string>> cases = {
        {"-platform", "minimal"},
        {"-reverse", "-qwindowgeometry", "10x10+0+0"},
        {"--no-such-option", "-style", "nothing"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path library = dir / ("библиотека " + std::to_string(i));
        std::vector<std::string> args = cases[i];
        args.insert(args.end(), {"--root", windows_path(library)});
        auto launcher = start(build / "app" / "tessovar-launcher.exe", args);
        auto window = launcher_window();
        ASSERT_TRUE(window) << i;
        EXPECT_EQ(window->width, 1120) << i;
        EXPECT_TRUE(testing::eventually([&] { return fs::exists(library / "launcher.log"); }, 30s))
            << i;
        close_through_the_system(launcher);
        EXPECT_TRUE(
            testing::eventually([] { return !running_with("tessovar-launcher.exe"); }, 30s));
    }
}

TEST_F(WindowsLauncher, InstallsItselfFromTheDownloadsFolder) {
    const fs::path downloads = dir / "Иван" / "Загрузки";
    fs::create_directories(downloads);
    fs::copy_file(build / "app" / "tessovar-launcher.exe", downloads / "tessovar-launcher.exe");
    const fs::path installed = local_app_data() / "TESSOVAR";
    fs::remove_all(installed);
    const fs::path record = dir / "powershell.json";

    auto launcher = start(
        downloads / "tessovar-launcher.exe", {},
        {{"TESSOVAR_POWERSHELL", windows_path(build / "tests" / "standins" / "powershell.exe")},
         {"STANDIN_RECORD", windows_path(record)}});
    auto window = launcher_window();
    ASSERT_TRUE(window) << read_text(dir / "wine-tessovar-launcher.exe.log");
    screenshot("install-offer");
    // Enter takes the offer: the launcher copies itself into LOCALAPPDATA, has the shortcuts
    // made, starts the installed copy with --installed and ends.
    key(*window, "Return");
    auto end = launcher.wait_for(60s);
    ASSERT_TRUE(end.has_value()) << "the downloaded launcher did not end after installing";
    EXPECT_EQ(end->status, 0);
    ASSERT_TRUE(fs::exists(installed / "tessovar-launcher.exe"));
    EXPECT_EQ(read_text(installed / "tessovar-launcher.exe"),
              read_text(downloads / "tessovar-launcher.exe"));
    std::string shortcuts = testing::text_when_written(record, 30s);
    EXPECT_NE(shortcuts.find("WScript.Shell"), std::string::npos) << shortcuts;
    EXPECT_NE(shortcuts.find("TESSOVAR"), std::string::npos) << shortcuts;
    EXPECT_TRUE(testing::eventually(
        [] { return running_with("TESSOVAR\\tessovar-launcher.exe --installed"); }, 60s));
    auto again = launcher_window();
    ASSERT_TRUE(again);
    std::this_thread::sleep_for(2s);
    screenshot("installed");
    EXPECT_NE(read_text(installed / "launcher.log").find("лаунчер установлен"), std::string::npos)
        << read_text(installed / "launcher.log");
    auto closed = wine({"taskkill", "/im", "tessovar-launcher.exe"});
    EXPECT_EQ(closed.status, 0) << closed.out;
    EXPECT_TRUE(testing::eventually([] { return !running_with("tessovar-launcher.exe"); }, 30s));
    fs::remove_all(installed);
}

TEST_F(WindowsLauncher, SwapsInANewBuildWhileRunningAndComesBackOnTheSameFolder) {
    const fs::path base = dir / "Иван" / "日本 😀";
    const fs::path site = base / "сайт";
    const fs::path library = base / "библиотека";
    const fs::path exe = base / "Лаунчер" / "tessovar-launcher.exe";
    fs::create_directories(exe.parent_path());
    fs::copy_file(build / "app" / "tessovar-launcher.exe", exe);
    // The new build: the same program with bytes after its end, which Windows does not read.
    const std::string old_build = read_text(exe);
    const std::string new_build = old_build + std::string(4096, 'N');
    write_text(base / "новый лаунчер.exe", new_build);
    publish(site, "1.0.0", 1 << 20, base / "новый лаунчер.exe", "9.0.0");

    testing::TestCertificates certificates = testing::make_test_certificates(dir / "tls");
    testing::NginxServer nginx(site, certificates);
    fs::create_directories(library);
    write_text(library / "launcher.cfg", "{\"feed\": \"" + by_name(nginx.base_url()) + "\"}\n");
    auto launcher = start(exe, {"--root", windows_path(library)},
                          {{"TESSOVAR_CA_FILE", windows_path(certificates.ca_cert)}});
    auto window = launcher_window();
    ASSERT_TRUE(window) << read_text(dir / "wine-tessovar-launcher.exe.log");

    // The game and the launcher build come in one download; the running file is moved aside
    // and the new build takes its name.
    const fs::path log = library / "launcher.log";
    ASSERT_TRUE(testing::eventually(
        [&] { return read_text(log).find("лаунчер обновлён до 9.0.0") != std::string::npos; },
        120s))
        << read_text(log);
    EXPECT_EQ(read_text(exe), new_build);
    EXPECT_EQ(read_text(base / "Лаунчер" / "tessovar-launcher.old.exe"), old_build);

    // "Перезапустить" on the restart offer, found by its colour in the notice band.
    auto button = find_colour(*window, kButtonOrange, Area{10, 52, 760, 200}, "relaunch-offer");
    ASSERT_TRUE(button) << "no restart button on the screen";
    click(*window, button->first, button->second);
    // The old build ends, and the new one starts on the same data folder: it removes the build
    // moved aside, and checks the same library's server.
    auto end = launcher.wait_for(60s);
    ASSERT_TRUE(end.has_value()) << "the old build did not end";
    EXPECT_TRUE(
        testing::eventually([&] { return running_with("--root " + windows_path(library)); }, 60s));
    EXPECT_TRUE(testing::eventually(
        [&] { return !fs::exists(base / "Лаунчер" / "tessovar-launcher.old.exe"); }, 60s));
    ASSERT_TRUE(launcher_window());
    std::this_thread::sleep_for(2s);
    screenshot("relaunched");
    auto closed = wine({"taskkill", "/im", "tessovar-launcher.exe"});
    EXPECT_EQ(closed.status, 0) << closed.out;
    EXPECT_TRUE(testing::eventually([] { return !running_with("tessovar-launcher.exe"); }, 30s));
}

}  // namespace
}  // namespace tessovar
