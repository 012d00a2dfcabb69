/*
 * Turns launcher state and nearby values into the Russian text the screen shows. This covers noun
 * forms chosen by number, the play button's label, the status line, download progress, how long
 * ago a world was played, and shell-quoted commands to copy. Each function reads only its
 * arguments and built-in constants, so the functions can be called in any order. Several of them
 * share one priority: an install offer comes first, and the feed link is hidden while an offer, a
 * launch or a download holds the screen.
 */
#include "app/src/launcher/texts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/defaults.hpp"
#include "core/maker_tool.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace tessovar::app::launcher {

namespace {

// Bytes in a mebibyte (1024 × 1024), so 3670016 bytes show as 3.5 МБ.
constexpr double kMebibyte = 1048576.0;

// The number and its noun together: 3 with kWorldNouns gives "3 МИРА".
std::string counted(std::uint64_t count, const NounForms& forms) {
    return fmt::format("{} {}", count, noun(count, forms));
}

}  // namespace

std::string_view noun(std::uint64_t count, const NounForms& forms) {
    // Only the last two digits matter. 1, 21 and 101 take the first form, but 11 takes the third.
    // 2–4 and 22–24 take the second, but 12–14 take the third. Everything else (0, 5–20, 25…)
    // takes the third.
    std::uint64_t r10 = count % 10;
    std::uint64_t r100 = count % 100;
    if (r10 == 1 && r100 != 11) {
        return forms[0];
    }
    if (r10 >= 2 && r10 <= 4 && (r100 < 12 || r100 > 14)) {
        return forms[1];
    }
    return forms[2];
}

std::string header_line(const LauncherState& state) {
    // The first-launch banner replaces both counts while an install offer is pending.
    if (state.offer) {
        return "ПЕРВЫЙ ЗАПУСК";
    }
    return fmt::format("СЕЗОН ТЕСТОВ · {} · {}", counted(state.versions.size(), kVersionNouns),
                       counted(state.worlds.size(), kWorldNouns));
}

PlayLabel play_label(const LauncherState& state) {
    // The first condition that holds decides the label, so an offer outranks a launch, a launch
    // outranks a download, and so on. Only installing and launching mark the button busy.
    if (state.offer) {
        return state.installing ? PlayLabel{"Установка…", true} : PlayLabel{"УСТАНОВИТЬ", false};
    }
    if (state.launching) {
        return {"Запуск…", true};
    }
    if (state.downloading()) {
        return {"ЗАГРУЗКА…", false};
    }
    if (state.update_required()) {
        return {"ОБНОВИТЬ", false};
    }
    // Checked after the update case, so a library with no selection but a required update still
    // reads ОБНОВИТЬ.
    if (state.selected() == nullptr) {
        return {"НЕТ ВЕРСИЙ", false};
    }
    return {"ИГРАТЬ", false};
}

std::optional<std::string> status_line(const LauncherState& state) {
    // Priority is the install folder, then a launcher failure, then a running check, then a
    // non-empty update status. An empty status text gives no line at all.
    if (state.offer) {
        return fmt::format("Папка установки: {}", platform::path_text(state.offer->dir));
    }
    if (state.launcher_failure) {
        return launcher_failure_text(*state.launcher_failure);
    }
    if (std::holds_alternative<Checking>(state.update)) {
        return "Проверяю обновления…";
    }
    if (const auto* status = std::get_if<Status>(&state.update); status && !status->text.empty()) {
        return status->text;
    }
    return std::nullopt;
}

std::string download_label(const update::UpdateCheck& check) {
    // Names the game version only when the check found one; otherwise the download is the launcher
    // build alone.
    if (check.version_available) {
        return fmt::format("Скачиваю {}", check.manifest.version);
    }
    return "Скачиваю новый лаунчер";
}

std::string sizes_text(std::uint64_t done, std::uint64_t total) {
    return fmt::format("{:.1f} из {:.1f} МБ", static_cast<double>(done) / kMebibyte,
                       static_cast<double>(total) / kMebibyte);
}

std::string download_text(std::string_view label, std::uint64_t done, std::uint64_t total,
                          std::optional<std::chrono::milliseconds> retry_in) {
    // For example "Скачиваю 1.2.0… 3.5 из 48.0 МБ".
    std::string text = fmt::format("{}… {}", label, sizes_text(done, total));
    if (!retry_in) {
        return text;
    }
    // Whole seconds, rounded up: "через 0 с" would be a wait already over.
    auto seconds = std::chrono::ceil<std::chrono::seconds>(*retry_in).count();
    // A retry already due (0 ms, or a time in the past that ceil brings to 0 or below) reads as
    // retrying now. By contrast 3200 ms reads as 4 s.
    if (seconds <= 0) {
        return text + ", связь прервалась — пробую снова";
    }
    return fmt::format("{}, связь прервалась — повтор через {} с", text, seconds);
}

double download_fraction(std::uint64_t done, std::uint64_t total) {
    // A total of 0 means the size is not known yet, and this branch also avoids dividing by zero.
    // A done count past the total is clamped to 1.
    if (total == 0) {
        return 0.0;
    }
    return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
}

std::string relative_time(std::filesystem::file_time_type modified,
                          std::chrono::system_clock::time_point now) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    // The file clock is converted to the system clock before subtracting, since `now` is a
    // system_clock time.
    auto then = library::system_time(modified);
    // Truncated to whole seconds; a time in the future reads as just now.
    auto elapsed = duration_cast<seconds>(now - then).count();
    // Each step truncates: 3599 s reads 59 мин and 7300 s reads 2 ч. Anything from 24 h up to just
    // under 48 h reads вчера, and 172800 s reads 2 дн.
    if (elapsed < 60) {
        return "только что";
    }
    if (elapsed < 3600) {
        return fmt::format("{} мин назад", elapsed / 60);
    }
    if (elapsed < 86400) {
        return fmt::format("{} ч назад", elapsed / 3600);
    }
    if (elapsed < 172800) {
        return "вчера";
    }
    return fmt::format("{} дн. назад", elapsed / 86400);
}

std::string install_line(const core::InstallOffer& offer) {
    return fmt::format("Лаунчер поставится в {}", platform::path_text(offer.dir));
}

std::string picker_meta(const library::Version& version) {
    return fmt::format("{} · {}", version.commit, library::channel_name(version.channel));
}

std::string launcher_failure_text(std::string_view message) {
    return fmt::format("Лаунчер не обновился: {}", message);
}

std::string relaunch_line(std::string_view launcher_version) {
    return fmt::format("Лаунчер обновлён до {}: новый заработает после перезапуска",
                       launcher_version);
}

bool is_builtin_feed(std::string_view feed) {
    // A byte comparison, so an address differing only in case or a trailing slash counts as a
    // custom server.
    return feed == core::kBuiltinFeed;
}

FeedLink feed_link(std::string_view feed) {
    if (is_builtin_feed(feed)) {
        // The built-in server reads in the placeholder colour, while any other address is flagged
        // in the attention colour.
        return {"Сервер обновлений", widgets::palette::kPlaceholderText};
    }
    return {"Сервер обновлений: свой", kAttentionColour};
}

bool feed_link_shown(const LauncherState& state) {
    return !state.offer && !state.launching && !state.downloading();
}

Shell native_shell() {
#ifdef _WIN32
    return Shell::PowerShell;
#else
    return Shell::Posix;
#endif
}

std::string shell_quoted(std::string_view text, Shell shell) {
    // The opening quote goes in first; both shells share the closing quote added after the loop.
    std::string quoted = "'";
    if (shell == Shell::Posix) {
        // Nothing is special inside single quotes but the quote itself, which closes them.
        for (char c : text) {
            // Each ' becomes '\'' (close the quotes, an escaped quote, reopen), so "it's" gives
            // 'it'\''s'.
            quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
        }
    } else {
        // PowerShell ends a single-quoted string at any of four quote marks besides ' and reads
        // each one doubled as itself.
        static constexpr std::string_view kQuotes[] = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};
        // Quote marks are matched as whole UTF-8 sequences before any byte is copied, so a
        // three-byte curly quote is doubled as a unit. Other bytes are copied one at a time, which
        // leaves other multi-byte characters intact.
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = 1;
            for (std::string_view mark : kQuotes) {
                if (text.substr(i).starts_with(mark)) {
                    // Writing the mark here, then again through the substr below, is what doubles
                    // it.
                    quoted += mark;
                    length = mark.size();
                    break;
                }
            }
            quoted += text.substr(i, length);
            i += length;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string add_command(const std::filesystem::path& root, Shell shell) {
    // Quoted for the shell it is pasted into, so that the line runs as it stands whatever the
    // folder is called.
    std::string command(core::kAddCommand);
    std::string_view placeholder = "LIBRARY";
    // Only the first LIBRARY is replaced. kAddCommand must contain it: otherwise find returns npos
    // and replace throws std::out_of_range.
    command.replace(command.find(placeholder), placeholder.size(),
                    shell_quoted(platform::path_text(root), shell));
    return command;
}

std::string empty_library_notice(const std::filesystem::path& root, Shell shell) {
    constexpr std::string_view kLead = "Версий пока нет. Собери игру и добавь её";
    std::string command = add_command(root, shell);
    // If flattening the command to one display line would change it, showing it would name a
    // different folder, so the notice names the tool instead of the path.
    if (unicode::display_line(command) != command) {
        return fmt::format(
            "{} командой tessovar-tool add, указав в --root папку лаунчера (её имя здесь не "
            "показать)",
            kLead);
    }
    return fmt::format("{}: {}", kLead, command);
}

std::string library_failure_text(std::string_view message) {
    return fmt::format("Папка лаунчера недоступна: {}", message);
}

std::string relaunch_failure_text(std::string_view message) {
    return fmt::format("Перезапуск не удался: {}", message);
}

std::string feed_saved_text(std::string_view address) {
    return fmt::format("Сервер обновлений сохранён, спрашиваю {}…", address);
}

std::string builtin_feed_text() {
    return fmt::format("Вшитый адрес: {}", core::kBuiltinFeed);
}

}  // namespace tessovar::app::launcher
