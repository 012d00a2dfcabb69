// The launcher's rules without a window: what the screen says, what keys do, and what each job
// result turns into.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "app/src/launcher/actions.hpp"
#include "app/src/launcher/results.hpp"
#include "app/src/launcher/texts.hpp"
#include "core/defaults.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::app::launcher {
namespace {

using namespace std::chrono_literals;
using tessovar::testing::read_text;
using tessovar::testing::TempDir;
namespace fs = std::filesystem;

// A path written the POSIX way as the screen shows it on this system: with the native separator.
std::string shown(std::string text) {
#ifdef _WIN32
    // On Windows every forward slash becomes a backslash, so "/home/p" is expected as "\home\p";
    // on other systems the text passes unchanged.
    std::ranges::replace(text, '/', '\\');
#endif
    return text;
}

// A minimal record: only id and title are set, everything else keeps its default.
library::Version version(std::string id) {
    library::Version v;
    v.id = std::move(id);
    v.title = "Версия";
    return v;
}

LauncherState with_versions(std::size_t count) {
    LauncherState state;
    for (std::size_t i = 0; i < count; ++i) {
        // Ids count down, so the list is newest first: with_versions(3) gives 1.3.0, 1.2.0, 1.1.0,
        // and selected_index keeps its default.
        state.versions.push_back(version(fmt::format("1.{}.0", count - i)));
    }
    return state;
}

// A check offering manifest 2.0.0: `version` offers a game build, `required` makes it mandatory,
// `launcher` adds a launcher build 0.2.0 with no files.
update::UpdateCheck offered(bool version, bool required, bool launcher = false) {
    update::UpdateCheck check;
    check.manifest.version = "2.0.0";
    check.version_available = version;
    check.update_required = required;
    if (launcher) {
        check.launcher_update = update::LauncherBuild{"0.2.0", {}};
    }
    return check;
}

TEST(LauncherTexts, NounsAndHeader) {
    struct Case {
        std::uint64_t count;
        std::string_view version;
        std::string_view world;
    };
    // The cases pin the Russian plural forms: the last digit picks the form (1 singular, 3 and 4
    // few, 0 and 5 many, as 21 and 22 show), yet 11, 12, 14, 111 and 112 take the many form while
    // 101 stays singular.
    for (const Case& c :
         {Case{0, "ВЕРСИЙ", "МИРОВ"}, Case{1, "ВЕРСИЯ", "МИР"}, Case{3, "ВЕРСИИ", "МИРА"},
          Case{4, "ВЕРСИИ", "МИРА"}, Case{5, "ВЕРСИЙ", "МИРОВ"}, Case{11, "ВЕРСИЙ", "МИРОВ"},
          Case{12, "ВЕРСИЙ", "МИРОВ"}, Case{14, "ВЕРСИЙ", "МИРОВ"}, Case{21, "ВЕРСИЯ", "МИР"},
          Case{22, "ВЕРСИИ", "МИРА"}, Case{111, "ВЕРСИЙ", "МИРОВ"}, Case{112, "ВЕРСИЙ", "МИРОВ"},
          Case{101, "ВЕРСИЯ", "МИР"}}) {
        EXPECT_EQ(noun(c.count, kVersionNouns), c.version) << c.count;
        EXPECT_EQ(noun(c.count, kWorldNouns), c.world) << c.count;
    }

    // The header joins each count with the noun chosen above, so 22 versions take the few form and
    // 5 worlds the many form; an install offer replaces the whole header with the first-run line.
    LauncherState one = with_versions(1);
    EXPECT_EQ(header_line(one), "СЕЗОН ТЕСТОВ · 1 ВЕРСИЯ · 0 МИРОВ");
    LauncherState many = with_versions(22);
    many.worlds.resize(5);
    EXPECT_EQ(header_line(many), "СЕЗОН ТЕСТОВ · 22 ВЕРСИИ · 5 МИРОВ");
    EXPECT_TRUE(header_line(with_versions(12)).starts_with("СЕЗОН ТЕСТОВ · 12 ВЕРСИЙ"));
    many.offer = core::InstallOffer{"/opt/t", "/opt/t/l", "/tmp/l"};
    EXPECT_EQ(header_line(many), "ПЕРВЫЙ ЗАПУСК");
}

TEST(LauncherTexts, RelativeTime) {
    auto now = std::chrono::system_clock::now();
    // Each case dates a file `elapsed` before now. A time in the future (-5h) and anything under a
    // minute read as just now; then minutes up to 59, hours up to 23, 24 and 30 hours as
    // yesterday, and from 48 hours whole days with no upper bound, as 400 days shows.
    auto ago = [&](std::chrono::system_clock::duration elapsed) {
        return relative_time(std::chrono::file_clock::from_sys(now - elapsed), now);
    };
    EXPECT_EQ(ago(-5h), "только что");
    EXPECT_EQ(ago(0s), "только что");
    EXPECT_EQ(ago(59s + 900ms), "только что");
    EXPECT_EQ(ago(61s), "1 мин назад");
    EXPECT_EQ(ago(3599s), "59 мин назад");
    EXPECT_EQ(ago(3600s), "1 ч назад");
    EXPECT_EQ(ago(3h + 59min), "3 ч назад");
    EXPECT_EQ(ago(86399s), "23 ч назад");
    EXPECT_EQ(ago(24h), "вчера");
    EXPECT_EQ(ago(30h), "вчера");
    EXPECT_EQ(ago(48h), "2 дн. назад");
    EXPECT_EQ(ago(24h * 400), "400 дн. назад");
    // A world.dat dated after 2262 overflows nanoseconds on the system clock: it is just now.
    using std::chrono::file_clock;
    using std::chrono::sys_days;
    using std::chrono::year;
    // The far date is built on file_clock without going through the system clock's nanoseconds; it
    // and the largest file time both must come out as just now rather than as a wrapped value.
    auto far = std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
        file_clock::from_sys(std::chrono::sys_seconds{sys_days{year{2300} / 1 / 1}}));
    EXPECT_EQ(relative_time(far, now), "только что");
    EXPECT_EQ(relative_time(std::filesystem::file_time_type::max(), now), "только что");
}

TEST(LauncherTexts, DownloadTextAndFraction) {
    // Sizes are in MB of 1048576 bytes with one decimal: 3670016 bytes is 3.5 and 50331648 bytes
    // is 48.0; a zero total still prints both numbers.
    EXPECT_EQ(download_text("Скачиваю 1.2.0", 3670016, 50331648), "Скачиваю 1.2.0… 3.5 из 48.0 МБ");
    EXPECT_EQ(download_text("Скачиваю новый лаунчер", 0, 0),
              "Скачиваю новый лаунчер… 0.0 из 0.0 МБ");
    // While a file waits to be asked for again: whole seconds rounded up, then the retry.
    using std::chrono::milliseconds;
    // The retry delay rounds up to whole seconds, 3001 ms to 4 s and 1 ms to 1 s; a negative delay
    // such as -40 ms drops the countdown for a "trying again" wording.
    EXPECT_EQ(download_text("Скачиваю 1.2.0", 3670016, 50331648, milliseconds(3001)),
              "Скачиваю 1.2.0… 3.5 из 48.0 МБ, связь прервалась — повтор через 4 с");
    EXPECT_EQ(download_text("Скачиваю 1.2.0", 0, 1048576, milliseconds(1)),
              "Скачиваю 1.2.0… 0.0 из 1.0 МБ, связь прервалась — повтор через 1 с");
    EXPECT_EQ(download_text("Скачиваю 1.2.0", 0, 1048576, milliseconds(-40)),
              "Скачиваю 1.2.0… 0.0 из 1.0 МБ, связь прервалась — пробую снова");
    // A zero total gives 0 even with bytes received, and more received than the total (9 of 4) is
    // capped at 1.
    EXPECT_EQ(download_fraction(0, 0), 0.0);
    EXPECT_EQ(download_fraction(5, 0), 0.0);
    EXPECT_EQ(download_fraction(1, 4), 0.25);
    EXPECT_EQ(download_fraction(9, 4), 1.0);
    // The label names the offered game version, or the launcher when only a launcher build is
    // offered.
    EXPECT_EQ(download_label(offered(true, false)), "Скачиваю 2.0.0");
    EXPECT_EQ(download_label(offered(false, false, true)), "Скачиваю новый лаунчер");
}

TEST(LauncherTexts, PlayLabelFirstRuleWins) {
    // The downloading case captures this share by reference; one object serves every run of the
    // loop.
    auto share = std::make_shared<DownloadShare>();
    struct Case {
        const char* what;
        std::function<void(LauncherState&)> set;
        PlayLabel label;
    };
    // Cases follow the order of the rules: the installing case also sets offer and launching, so
    // installing must outrank both; an optional update still reads as play.
    for (const Case& c : {
             Case{"offer",
                  [](LauncherState& s) { s.offer = core::InstallOffer{}; },
                  {"УСТАНОВИТЬ", false}},
             Case{"installing",
                  [](LauncherState& s) {
                      s.offer = core::InstallOffer{};
                      s.installing = true;
                      s.launching = true;
                  },
                  {"Установка…", true}},
             Case{"launching", [](LauncherState& s) { s.launching = true; }, {"Запуск…", true}},
             Case{"downloading",
                  [&](LauncherState& s) {
                      s.update = Downloading{"x", share};
                  },
                  {"ЗАГРУЗКА…", false}},
             Case{"required",
                  [](LauncherState& s) { s.update = Available{offered(true, true)}; },
                  {"ОБНОВИТЬ", false}},
             Case{"offered, not required",
                  [](LauncherState& s) { s.update = Available{offered(true, false)}; },
                  {"ИГРАТЬ", false}},
             Case{"no versions",
                  [](LauncherState& s) { s.versions.clear(); },
                  {"НЕТ ВЕРСИЙ", false}},
             Case{"selection out of range",
                  [](LauncherState& s) { s.selected_index = 2; },
                  {"НЕТ ВЕРСИЙ", false}},
             Case{"idle", [](LauncherState&) {}, {"ИГРАТЬ", false}},
         }) {
        // Each case starts from two versions and changes one thing; index 2 of two versions counts
        // as no versions, and the label's second field is true only for installing and launching.
        LauncherState state = with_versions(2);
        c.set(state);
        EXPECT_EQ(play_label(state), c.label) << c.what;
    }
}

TEST(LauncherTexts, StatusLineAndLink) {
    LauncherState state;
    // A default state has no status line, and neither has an Available update.
    EXPECT_EQ(status_line(state), std::nullopt);
    state.update = Checking{};
    EXPECT_EQ(status_line(state), "Проверяю обновления…");
    state.update = Status{"Версия актуальна"};
    EXPECT_EQ(status_line(state), "Версия актуальна");
    state.update = Available{offered(true, false)};
    EXPECT_EQ(status_line(state), std::nullopt);
    // A launcher build that failed after its game build was installed is said until the next
    // download, whatever the checks meanwhile.
    state.launcher_failure = "https://u/f: сервер ответил 404";
    EXPECT_EQ(status_line(state), "Лаунчер не обновился: https://u/f: сервер ответил 404");
    state.update = Checking{};
    EXPECT_EQ(status_line(state), "Лаунчер не обновился: https://u/f: сервер ответил 404");
    // An install offer outranks even the launcher failure: the line shows the install folder with
    // native separators.
    state.offer = core::InstallOffer{"/home/p/TESSOVAR", "", ""};
    EXPECT_EQ(status_line(state), "Папка установки: " + shown("/home/p/TESSOVAR"));

    // Only the exact builtin text counts as builtin: a trailing slash, a changed letter case in
    // scheme or host, or a leading space each make it a custom feed, linked as such in the
    // attention colour.
    const std::string builtin(core::kBuiltinFeed);
    EXPECT_TRUE(is_builtin_feed(builtin));
    for (const std::string& other :
         {builtin + "/", std::string("HTTPS://updates.tessovar.games"),
          std::string("https://Updates.tessovar.games"), std::string(" ") + builtin}) {
        EXPECT_FALSE(is_builtin_feed(other)) << other;
        EXPECT_EQ(feed_link(other), (FeedLink{"Сервер обновлений: свой", kAttentionColour}));
    }
    // The builtin feed gets the plain label and a colour of its own.
    EXPECT_EQ(feed_link(builtin), (FeedLink{"Сервер обновлений", widgets::rgb(0x6E6A80)}));
}

TEST(LauncherTexts, CardAndOfferLines) {
    // The install line shows the folder with native separators.
    EXPECT_EQ(install_line(core::InstallOffer{"/home/p/.local/share/TESSOVAR", "", ""}),
              "Лаунчер поставится в " + shown("/home/p/.local/share/TESSOVAR"));
    // The picker's meta line is commit and channel name in lower case, joined by a middle dot; the
    // id is not part of it.
    library::Version beta = version("1.4.2-beta+7");
    beta.commit = "9e2f6b1";
    beta.channel = library::Channel::Beta;
    EXPECT_EQ(picker_meta(beta), "9e2f6b1 · beta");
    EXPECT_EQ(relaunch_line("0.2.0"),
              "Лаунчер обновлён до 0.2.0: новый заработает после перезапуска");
}

TEST(LauncherActions, KeysAndTheirActions) {
    // Keys are matched by name; a modified key such as shift-down maps to no action.
    EXPECT_EQ(action_for_key("enter"), Action::Play);
    EXPECT_EQ(action_for_key("down"), Action::Next);
    EXPECT_EQ(action_for_key("up"), Action::Previous);
    EXPECT_EQ(action_for_key("escape"), Action::Dismiss);
    EXPECT_EQ(action_for_key("shift-down"), std::nullopt);
    // Action names carry the launcher:: prefix and belong to the "Launcher" key context.
    EXPECT_EQ(action_name(Action::Dismiss), "launcher::Dismiss");
    EXPECT_EQ(kKeyContext, "Launcher");
}

TEST(LauncherActions, SelectionStaysInTheList) {
    // Moving is clamped to the list: next from the last of three rows stays at 2 yet still returns
    // true, and three steps back stop at 0.
    LauncherState state = with_versions(3);
    state.selected_index = 2;
    EXPECT_TRUE(select_next(state));
    EXPECT_EQ(state.selected_index, 2U);
    EXPECT_TRUE(select_previous(state));
    EXPECT_TRUE(select_previous(state));
    EXPECT_TRUE(select_previous(state));
    EXPECT_EQ(state.selected_index, 0U);

    LauncherState empty;
    // An empty list moves nothing but still returns true, and the index stays 0.
    EXPECT_TRUE(select_next(empty));
    EXPECT_TRUE(select_previous(empty));
    EXPECT_EQ(empty.selected_index, 0U);

    // With the dialog open nothing moves and nothing is redrawn.
    for (FeedDialog dialog : {FeedDialog{Warning{}}, FeedDialog{Editing{}}}) {
        // Both dialog kinds block movement and return false; the state still holds the three
        // versions from above.
        state.selected_index = 1;
        state.dialog = dialog;
        EXPECT_FALSE(select_next(state));
        EXPECT_FALSE(select_previous(state));
        EXPECT_EQ(state.selected_index, 1U);
    }
}

TEST(LauncherActions, EscapeClosesOneThingAtATime) {
    // Escape closes one thing per call, innermost first: dialog, then menu, then notice, leaving
    // the rest as they were.
    LauncherState state = with_versions(1);
    state.dialog = Warning{};
    state.menu_open = true;
    state.notice = Notice{"n", kErrorColour};
    EXPECT_EQ(dismiss(state), Dismissed::Dialog);
    EXPECT_TRUE(state.menu_open);
    EXPECT_EQ(dismiss(state), Dismissed::Menu);
    EXPECT_FALSE(state.menu_open);
    EXPECT_TRUE(state.notice);
    EXPECT_EQ(dismiss(state), Dismissed::Notice);
    EXPECT_FALSE(state.notice);
}

TEST(LauncherActions, PlayStepFirstRuleWins) {
    auto share = std::make_shared<DownloadShare>();
    struct Case {
        const char* what;
        std::function<void(LauncherState&)> set;
        PlayStep step;
    };
    // Cases follow the order of the rules: a warning dialog blocks even an install offer, an
    // editing dialog turns Enter into saving the feed, an offer installs, a required update
    // downloads first, an optional one is passed over for launching, and a running download does
    // nothing.
    for (const Case& c : {
             Case{"warning",
                  [](LauncherState& s) {
                      s.dialog = Warning{};
                      s.offer = core::InstallOffer{};
                  },
                  PlayStep::Nothing},
             Case{"editing",
                  [](LauncherState& s) {
                      s.dialog = Editing{};
                      s.offer = core::InstallOffer{};
                  },
                  PlayStep::SaveFeed},
             Case{"offer", [](LauncherState& s) { s.offer = core::InstallOffer{}; },
                  PlayStep::Install},
             Case{"required", [](LauncherState& s) { s.update = Available{offered(true, true)}; },
                  PlayStep::Download},
             Case{"optional offer",
                  [](LauncherState& s) { s.update = Available{offered(true, false)}; },
                  PlayStep::Launch},
             Case{"downloading",
                  [&](LauncherState& s) {
                      s.update = Downloading{"x", share};
                  },
                  PlayStep::Nothing},
             Case{"idle", [](LauncherState&) {}, PlayStep::Launch},
         }) {
        LauncherState state = with_versions(1);
        c.set(state);
        EXPECT_EQ(play_step(state), c.step) << c.what;
    }
}

TEST(LauncherActions, MenuRowsAndTheDialogLink) {
    // choose_row selects a row inside the list and closes the menu; row 7 of three leaves the
    // selection at 2 but closes the menu all the same.
    LauncherState state = with_versions(3);
    state.menu_open = true;
    choose_row(state, 2);
    EXPECT_EQ(state.selected_index, 2U);
    EXPECT_FALSE(state.menu_open);
    state.menu_open = true;
    choose_row(state, 7);
    EXPECT_EQ(state.selected_index, 2U);
    EXPECT_FALSE(state.menu_open);

    state.menu_open = true;
    // From an open menu the dialog opens at its warning step and the menu closes.
    EXPECT_TRUE(open_dialog(state));
    EXPECT_EQ(state.dialog, FeedDialog{Warning{}});
    EXPECT_FALSE(state.menu_open);

    auto share = std::make_shared<DownloadShare>();
    // An install offer, a launch in progress or a running download each hide the feed link and
    // keep the dialog closed.
    for (auto block : std::vector<std::function<void(LauncherState&)>>{
             [](LauncherState& s) { s.offer = core::InstallOffer{}; },
             [](LauncherState& s) { s.launching = true; },
             [&](LauncherState& s) {
                 s.update = Downloading{"x", share};
             }}) {
        LauncherState blocked = with_versions(1);
        block(blocked);
        EXPECT_FALSE(feed_link_shown(blocked));
        EXPECT_FALSE(open_dialog(blocked));
        EXPECT_EQ(blocked.dialog, FeedDialog{Closed{}});
    }
}

TEST(LauncherResults, VersionListPreselectsAndExplains) {
    // The list is newest first: a remembered id selects its row (2.0 is index 1), and an unknown
    // one falls back to index 0.
    library::VersionList list{{version("3.0"), version("2.0"), version("1.0")}, {}};

    LauncherState state;
    apply_version_list(state, "2.0", list, {});
    EXPECT_EQ(state.selected_index, 1U);
    EXPECT_FALSE(state.notice);
    // A remembered version that is gone preselects the newest.
    apply_version_list(state, "9.9", list, {});
    EXPECT_EQ(state.selected_index, 0U);

    // Three misnamed files: the notice shows the first error's message and counts the other two,
    // while the one readable version is still listed.
    library::VersionList broken{{version("1.0")},
                                {library::LibraryError::misnamed("/l/versions/a.json", "b"),
                                 library::LibraryError::misnamed("/l/versions/c.json", "d"),
                                 library::LibraryError::misnamed("/l/versions/e.json", "f")}};
    apply_version_list(state, std::nullopt, broken, {});
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->colour, kErrorColour);
    EXPECT_TRUE(
        state.notice->text.starts_with("Не прочитан файл версии: " + broken.errors[0].message()));
    EXPECT_TRUE(state.notice->text.ends_with(" и ещё 2")) << state.notice->text;
    EXPECT_EQ(state.versions.size(), 1U);

    // An unreadable folder keeps the list it had.
    apply_version_list(state, std::nullopt,
                       std::unexpected(library::LibraryError::io(
                           "/l/versions", std::make_error_code(std::errc::permission_denied))),
                       {});
    EXPECT_EQ(state.versions.size(), 1U);
    // The notice reports the failed read while the versions from the call before stay.
    EXPECT_TRUE(state.notice->text.starts_with("Список версий не прочитан: "));

    // An empty library explains how to fill it, unless another notice stands.
    LauncherState empty;
    empty.root = "/data/lib";
    // The hint quotes the root in single quotes with native separators, inside a ready command to
    // copy.
    apply_version_list(empty, std::nullopt, library::VersionList{}, {});
    ASSERT_TRUE(empty.notice);
    EXPECT_EQ(empty.notice->colour, kAttentionColour);
    EXPECT_EQ(empty.notice->text,
              "Версий пока нет. Собери игру и добавь её: tessovar-tool add BUILD_DIR --root '" +
                  shown("/data/lib") + "' --id ID --run FILE");
    LauncherState warned;
    // show_error sets a notice first, and the empty-library hint then leaves it in place.
    warned.show_error("файл настроек испорчен");
    apply_version_list(warned, std::nullopt, library::VersionList{}, {});
    EXPECT_EQ(warned.notice->text, "файл настроек испорчен");
}

// The folder in the command to copy stays one literal word, whatever it is called.
TEST(LauncherTexts, TheCommandToCopyQuotesTheFolderForItsShell) {
    // POSIX quoting wraps the folder in single quotes and turns each ' into '\'' (close, escaped
    // quote, reopen); PowerShell doubles each quote and treats the curly single quotes U+2018 to
    // U+201B as quotes too, doubling them where POSIX leaves them alone. $(...), backticks and
    // double quotes stay literal inside, and an empty folder gives ''.
    struct Case {
        std::string folder;
        std::string posix;
        std::string powershell;
    };
    const std::vector<Case> cases = {
        {"/data/lib", "'/data/lib'", "'/data/lib'"},
        {"/a b/$(touch x)/`id`/\"q\"", "'/a b/$(touch x)/`id`/\"q\"'",
         "'/a b/$(touch x)/`id`/\"q\"'"},
        {"/it's", "'/it'\\''s'", "'/it''s'"},
        {"/\u2018x\u2019\u201A\u201B", "'/\u2018x\u2019\u201A\u201B'",
         "'/\u2018\u2018x\u2019\u2019\u201A\u201A\u201B\u201B'"},
        {"", "''", "''"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell_quoted(c.folder, Shell::Posix), c.posix) << c.folder;
        EXPECT_EQ(shell_quoted(c.folder, Shell::PowerShell), c.powershell) << c.folder;
    }
#ifndef _WIN32
    // A real shell reads each quoted folder back as it was, running nothing.
    TempDir dir;
    // Each folder is printed through sh -c with the whole script quoted once more, so the quoting
    // is nested; the output must match the folder byte for byte, and no file x may appear from the
    // $(touch x) case.
    for (const Case& c : cases) {
        const fs::path out = dir / "out";
        std::string script = "printf %s " + shell_quoted(c.folder, Shell::Posix) + " > " +
                             shell_quoted(out.string(), Shell::Posix);
        ASSERT_EQ(std::system(("sh -c " + shell_quoted(script, Shell::Posix)).c_str()), 0);
        EXPECT_EQ(read_text(out), c.folder);
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
#endif
    // The folder with a space stays one quoted word inside the full command.
    EXPECT_EQ(
        add_command("/data/my lib", Shell::PowerShell),
        "tessovar-tool add BUILD_DIR --root '" + shown("/data/my lib") + "' --id ID --run FILE");
}

// The notice band shows every text as one plain line. A command to copy must come out of it
// naming the very folder, or not at all: a folder that the band would show otherwise gets a
// notice without the command.
TEST(LauncherTexts, TheEmptyLibrarysCommandNamesItsFolderOrIsLeftOut) {
    // Plain, non-Latin, emoji and shell-special folders are shown in the command; a tab, line
    // breaks (LF, CRLF, NEL, U+2028), other control bytes, DEL, bidi override and isolate marks,
    // and on POSIX bytes that are not UTF-8 each switch to the wording that only says to pass the
    // launcher folder to --root.
    const std::string lead = "Версий пока нет. Собери игру и добавь её";
    const std::string without = lead +
                                " командой tessovar-tool add, указав в --root папку лаунчера (её "
                                "имя здесь не показать)";
    struct Case {
        std::string folder;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"/data/lib", true},
        {"/home/анна/Моя библиотека/it's \"ok\" $(x)", true},
        {"/data/日本 😀", true},
        {"/data/a\tb", false},
        {"/data/a\nb", false},
        {"/data/a\r\nb", false},
        {"/data/a\x01b", false},
        {"/data/a\x7F", false},
        {"/data/a\u0085b", false},  // NEL: a line break
        {"/data/a\u2028b", false},  // the line separator
        {"/data/\u202Ebil.exe", false},
        {"/data/\u2066lib\u2069", false},
#ifndef _WIN32
        {"/data/caf\xE9", false},  // bytes that are not UTF-8
#endif
    };
    for (const Case& c : cases) {
        const fs::path root = platform::utf8_path(c.folder);
        LauncherState state;
        state.root = root;
        apply_version_list(state, std::nullopt, library::VersionList{}, {});
        ASSERT_TRUE(state.notice) << c.folder;
        // display_line must leave the notice unchanged, so the stored text is already what the
        // band shows; empty_library_notice must make the same choice for both shells.
        const std::string shown = unicode::display_line(state.notice->text);
        EXPECT_EQ(shown, state.notice->text) << c.folder;
        EXPECT_EQ(shown, c.shown ? lead + ": " + add_command(root) : without) << c.folder;
        for (Shell shell : {Shell::Posix, Shell::PowerShell}) {
            EXPECT_EQ(empty_library_notice(root, shell),
                      c.shown ? lead + ": " + add_command(root, shell) : without)
                << c.folder;
        }
    }
}

TEST(LauncherTexts, ShortcutsGoWhereThisSystemKeepsThem) {
#ifdef _WIN32
    // The wording depends on the build platform: Windows names the Start menu, other systems the
    // applications menu.
    EXPECT_EQ(kShortcutsLine, "Ярлыки — на рабочем столе и в меню Пуск");
#else
    EXPECT_EQ(kShortcutsLine, "Ярлыки — на рабочем столе и в меню приложений");
#endif
}

TEST(LauncherTexts, TheModelsOwnNotices) {
    // Each of the model's own notices puts a fixed lead before the detail it is given, or the
    // builtin address itself.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {library_failure_text("/d: Permission denied"),
         "Папка лаунчера недоступна: /d: Permission denied"},
        {relaunch_failure_text("не запустить /x: No such file or directory"),
         "Перезапуск не удался: не запустить /x: No such file or directory"},
        {feed_saved_text("https://mirror.example.org"),
         "Сервер обновлений сохранён, спрашиваю https://mirror.example.org…"},
        {builtin_feed_text(), "Вшитый адрес: " + std::string(core::kBuiltinFeed)},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(text, expected);
    }
}

// When no check can start, the update line and a just-saved address say why.
TEST(LauncherResults, ACheckThatCannotStart) {
    struct Case {
        std::optional<std::string> keys_error;
        bool saved_address;
        std::string status;
        std::optional<std::string> notice;
    };
    // Without a keys error the status text is empty; with one it says updates are off and why.
    // When an address was just saved, its notice names that address and why no check comes: the
    // launcher folder without a keys error, disabled updates with one.
    const std::vector<Case> cases = {
        {std::nullopt, false, "", std::nullopt},
        {std::nullopt, true, "",
         "Сервер обновлений сохранён: https://m.example.org. Проверки не будет: папка лаунчера "
         "недоступна"},
        {"строка 2: не ключ", false, "Обновления выключены: строка 2: не ключ", std::nullopt},
        {"строка 2: не ключ", true, "Обновления выключены: строка 2: не ключ",
         "Сервер обновлений сохранён: https://m.example.org. Проверки не будет: обновления "
         "выключены"},
    };
    for (const Case& c : cases) {
        LauncherState state;
        if (c.saved_address) {
            state.pending_feed = "https://m.example.org";
            state.notice = Notice{"Сервер обновлений сохранён, спрашиваю …", kAttentionColour};
        }
        // Whatever the case, the pending feed is cleared, as the expectation below checks.
        apply_check_not_started(state, c.keys_error);
        EXPECT_EQ(std::get<Status>(state.update).text, c.status);
        EXPECT_FALSE(state.pending_feed);
        EXPECT_EQ(state.notice ? std::optional(state.notice->text) : std::nullopt, c.notice);
    }
}

TEST(LauncherResults, CheckResults) {
    using update::UpdateError;
    struct Case {
        const char* what;
        std::expected<update::UpdateCheck, UpdateError> result;
        UpdateState update;
        std::optional<std::string> notice;
    };
    UpdateError refused = UpdateError::bad_signature();
    // Connect failures and HTTP error codes both read as no connection; only a rejected signature
    // also raises a notice, carrying the error's message.
    for (const Case& c : {
             Case{"no connection", std::unexpected(UpdateError::connect("https://u", "refused")),
                  Status{"Нет связи с сервером обновлений"}, std::nullopt},
             Case{"error status", std::unexpected(UpdateError::http_status("https://u", 404)),
                  Status{"Нет связи с сервером обновлений"}, std::nullopt},
             Case{"no keys", std::unexpected(UpdateError::no_keys()),
                  Status{"Ключ обновлений не задан — обновления выключены"}, std::nullopt},
             Case{"refused", std::unexpected(refused), Status{"Обновление отвергнуто"},
                  "Обновление отвергнуто: " + refused.message()},
             Case{"current", offered(false, false), Status{"Версия актуальна"}, std::nullopt},
             Case{"version", offered(true, false), Available{offered(true, false)}, std::nullopt},
             Case{"launcher only", offered(false, false, true),
                  Available{offered(false, false, true)}, std::nullopt},
         }) {
        // The result's generation 4 matches the state's, so each case applies; with one version
        // installed, an offered version starts no download.
        LauncherState state = with_versions(1);
        state.check_generation = 4;
        CheckOutcome outcome = apply_check_result(state, 4, c.result);
        EXPECT_TRUE(outcome.applied) << c.what;
        EXPECT_FALSE(outcome.start_download) << c.what;
        EXPECT_EQ(state.update, c.update) << c.what;
        EXPECT_EQ(state.notice ? std::optional(state.notice->text) : std::nullopt, c.notice)
            << c.what;
    }
}

TEST(LauncherResults, CheckGenerationPendingFeedAndFreshLibrary) {
    LauncherState state;
    state.check_generation = 2;
    state.update = Checking{};
    state.pending_feed = "https://b.example";
    // An older check's answer changes nothing.
    EXPECT_FALSE(apply_check_result(state, 1, offered(true, false)).applied);
    EXPECT_EQ(state.update, UpdateState{Checking{}});
    EXPECT_EQ(state.pending_feed, "https://b.example");

    // The current one answers for the new address; an empty library downloads by itself.
    CheckOutcome outcome = apply_check_result(state, 2, offered(true, false));
    EXPECT_TRUE(outcome.start_download);
    EXPECT_EQ(state.notice,
              (Notice{"Сервер обновлений отвечает: https://b.example", kSuccessColour}));
    EXPECT_FALSE(state.pending_feed);

    // A failure names the address; a rejected update then replaces that notice.
    state.pending_feed = "https://c.example";
    apply_check_result(state, 2, std::unexpected(update::UpdateError::connect("x", "refused")));
    // The failure notice names the pending feed, then the error's own message.
    EXPECT_EQ(state.notice->text, "Сервер https://c.example не отвечает: нет связи с x: refused");
    EXPECT_EQ(state.notice->colour, kErrorColour);
    state.pending_feed = "https://c.example";
    // A bad signature's notice wins over the notice about the pending address.
    apply_check_result(state, 2, std::unexpected(update::UpdateError::bad_signature()));
    EXPECT_TRUE(state.notice->text.starts_with("Обновление отвергнуто: ")) << state.notice->text;
}

TEST(LauncherResults, DownloadLaunchAndInstallNotices) {
    LauncherState state;
    state.just_installed = true;
    // With just_installed set, the first installed version's notice adds the hint and clears the
    // flag, so the next install notice is the bare version.
    apply_download_result(state, update::InstallResult{.version = "2.0.0"});
    EXPECT_EQ(state.notice,
              (Notice{fmt::format("Установлена 2.0.0. {}", kInstalledHint), kSuccessColour}));
    EXPECT_FALSE(state.just_installed);
    apply_download_result(state, update::InstallResult{.version = "2.1.0"});
    EXPECT_EQ(state.notice->text, "Установлена 2.1.0");
    // A launcher build alone: no notice, a restart offer.
    apply_download_result(state, update::InstallResult{.launcher_version = "0.2.0"});
    EXPECT_FALSE(state.notice);
    EXPECT_EQ(state.relaunch_version, "0.2.0");
    apply_download_result(state, std::unexpected(update::UpdateError::too_large("https://u/f")));
    EXPECT_EQ(state.notice->text, "Обновление не удалось: https://u/f: ответ больше положенного");
    // The game installed, its launcher build not: the game's notice, and the launcher build's
    // failure on the status line of its own.
    state.relaunch_version.reset();
    // The game's success notice stands, no restart is offered, and the launcher build's failure
    // goes to the status line.
    apply_download_result(
        state, update::InstallResult{
                   .version = "2.2.0",
                   .launcher_failure = update::UpdateError::http_status("https://u/l", 404)});
    EXPECT_EQ(state.notice, (Notice{"Установлена 2.2.0", kSuccessColour}));
    EXPECT_FALSE(state.relaunch_version);
    EXPECT_EQ(status_line(state), "Лаунчер не обновился: https://u/l: сервер ответил 404");

    state.launching = true;
    // A launch result clears launching; a clean report gives the plain success notice.
    apply_launch_result(state, "1.0", library::LaunchReport{});
    EXPECT_FALSE(state.launching);
    EXPECT_EQ(state.notice, (Notice{"Запущена 1.0. Удачной ночи", kSuccessColour}));
    library::LibraryError unsaved = library::LibraryError::io(
        "/l/launcher.json", std::make_error_code(std::errc::read_only_file_system));
    // A choice that could not be saved appends its message and turns the notice to the attention
    // colour.
    apply_launch_result(state, "1.0", library::LaunchReport{std::nullopt, unsaved});
    EXPECT_EQ(state.notice,
              (Notice{"Запущена 1.0. Удачной ночи Выбор не запомнился: " + unsaved.message(),
                      kAttentionColour}));
    // A backup path in the report means the launched version is not newer than the one played
    // last, and the notice points at that path.
    apply_launch_result(state, "0.9",
                        library::LaunchReport{"/l/backups/5-before-0.9", std::nullopt});
    EXPECT_EQ(state.notice->text, "Запущена 0.9. Она не новее сыгранной — миры в резерве: " +
                                      shown("/l/backups/5-before-0.9"));
    // A failed launch prefixes the library error's message.
    apply_launch_result(state, "0.9", std::unexpected(library::LibraryError::missing_game("/g")));
    EXPECT_EQ(state.notice->text,
              "Не запустилась: " + library::LibraryError::missing_game("/g").message());

    state.offer = core::InstallOffer{};
    state.installing = true;
    // An install failure clears installing but keeps the offer, and the reason goes into an error
    // notice.
    apply_install_failure(state, "ярлыки не созданы: нет папки");
    EXPECT_FALSE(state.installing);
    EXPECT_TRUE(state.offer);
    EXPECT_EQ(state.notice,
              (Notice{"Установка не удалась: ярлыки не созданы: нет папки", kErrorColour}));
}

}  // namespace
}  // namespace tessovar::app::launcher
