#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/launcher/state.hpp"

// Every rule of what the screen says, computed from the state; the screen only draws them.
namespace tessovar::app::launcher {

// A noun's three forms after a number: 1 ВЕРСИЯ, 3 ВЕРСИИ, 5 ВЕРСИЙ.
using NounForms = std::array<std::string_view, 3>;
inline constexpr NounForms kVersionNouns = {"ВЕРСИЯ", "ВЕРСИИ", "ВЕРСИЙ"};
inline constexpr NounForms kWorldNouns = {"МИР", "МИРА", "МИРОВ"};

// The form that goes with `count`.
std::string_view noun(std::uint64_t count, const NounForms& forms);

// "ПЕРВЫЙ ЗАПУСК" with an install offer, otherwise the season line with both counts.
std::string header_line(const LauncherState& state);

struct PlayLabel {
    std::string text;
    bool busy = false;

    bool operator==(const PlayLabel&) const = default;
};

PlayLabel play_label(const LauncherState& state);

// The line under the play row, if there is one: the install folder with the install offer, a
// launcher build that failed after its game build was installed, or the update line.
std::optional<std::string> status_line(const LauncherState& state);

// The download's label: the game version it fetches, or the launcher build alone.
std::string download_label(const update::UpdateCheck& check);
// "3.5 из 48.0 МБ" for bytes written and bytes to write.
std::string sizes_text(std::uint64_t done, std::uint64_t total);
// "Скачиваю 1.2.0… 3.5 из 48.0 МБ"; while a file waits to be asked for again (`retry_in`
// from now, or already due), "…, связь прервалась — повтор через 4 с".
std::string download_text(std::string_view label, std::uint64_t done, std::uint64_t total,
                          std::optional<std::chrono::milliseconds> retry_in = std::nullopt);
// How much of the bar is filled: 0 until the total is known, never more than 1.
double download_fraction(std::uint64_t done, std::uint64_t total);

// How long ago a world was played, in whole seconds against `now`.
std::string relative_time(std::filesystem::file_time_type modified,
                          std::chrono::system_clock::time_point now);

// Whether the address is the built-in update server, byte for byte.
bool is_builtin_feed(std::string_view feed);

// The install card's first line, naming the folder.
std::string install_line(const core::InstallOffer& offer);
// The picker's second line: the version's commit and channel.
std::string picker_meta(const library::Version& version);
// "Лаунчер не обновился: {}": a launcher build that was not swapped in after its game build was
// installed.
std::string launcher_failure_text(std::string_view message);
// The restart offer after a launcher build was swapped in.
std::string relaunch_line(std::string_view launcher_version);

// The update-server link's words and colour.
struct FeedLink {
    std::string_view text;
    widgets::Colour colour;

    bool operator==(const FeedLink&) const = default;
};
FeedLink feed_link(std::string_view feed);

// The link and the dialog it opens are offered only while nothing else claims the screen.
bool feed_link_shown(const LauncherState& state);

// The shells a copied command is pasted into.
enum class Shell { Posix, PowerShell };
// The shell of this system's terminal: PowerShell on Windows, a POSIX shell elsewhere.
Shell native_shell();

// `text` as one literal word of `shell`, whatever it holds: POSIX single quotes ('it'\''s'),
// or PowerShell's single quotes with every kind of single quote inside doubled.
std::string shell_quoted(std::string_view text, Shell shell);

// The maker's command that puts a built game into this library (kAddCommand, filled in), for
// pasting into `shell`.
std::string add_command(const std::filesystem::path& root, Shell shell = native_shell());

// The empty library's notice: "Версий пока нет. Собери игру и добавь её: " and the command to
// copy. The notice band makes every text one plain line, which would change a folder holding a
// line break, a tab, a control or bidi character or bytes that are not UTF-8: the pasted
// command would then name another folder. Such a folder's command is left out, and the notice
// only names the tool; any other command comes out of the band as it stands.
std::string empty_library_notice(const std::filesystem::path& root, Shell shell = native_shell());

// The notices the model sets by itself.
// "Папка лаунчера недоступна: {}": the data folder could not be opened or made.
std::string library_failure_text(std::string_view message);
// "Перезапуск не удался: {}".
std::string relaunch_failure_text(std::string_view message);
// "Сервер обновлений сохранён, спрашиваю {}…", while the first check of a new address runs.
std::string feed_saved_text(std::string_view address);
// The dialog's hint under the address field.
std::string builtin_feed_text();

// Where the shortcuts go on this system: the install card's line about them, and the hint after
// an installation of where the launcher starts from now on. Linux desktops list programs in
// their applications menu; there is no Start menu.
#ifdef _WIN32
inline constexpr std::string_view kShortcutsLine = "Ярлыки — на рабочем столе и в меню Пуск";
inline constexpr std::string_view kInstalledHint =
    "Дальше запускайте TESSOVAR с рабочего стола или из «Пуска» — скачанный файл можно удалить.";
#else
inline constexpr std::string_view kShortcutsLine = "Ярлыки — на рабочем столе и в меню приложений";
inline constexpr std::string_view kInstalledHint =
    "Дальше запускайте TESSOVAR с рабочего стола или из меню приложений — скачанный файл можно "
    "удалить.";
#endif
inline constexpr std::string_view kLaterText = "Обновление отложено";

}  // namespace tessovar::app::launcher
