// Shortcuts on Linux desktops: freedesktop desktop entries in the applications menu and on the
// desktop, with the launcher's icon in the user's icon theme folder.
#include <fmt/format.h>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/replace_file.hpp"
#include "platform/shortcuts.hpp"
#include "platform/try.hpp"
#include "platform/unicode.hpp"

namespace tessovar::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIconName = "tessovar-launcher";

std::unexpected<ShortcutError> failed(const fs::path& path, std::error_code code) {
    return std::unexpected(ShortcutError{ShortcutError::Kind::Failed,
                                         fmt::format("{}: {}", path_text(path), error_text(code))});
}

// A value of the "string" type: backslash and control characters escaped.
std::string desktop_string(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One argument of Exec: always quoted, with the characters that stay special inside quotes
// escaped, then written as a string value; "%" starts a field code and is doubled.
std::string exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : desktop_string(quoted)) {
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return out;
}

// Desktops look for an entry's program before they undo "%%", so a program whose path holds
// "%" would never be found; `env` is found on every system and then runs the program itself.
std::string exec_line(const fs::path& program) {
    std::string line = exec_argument(program.string());
    return program.string().find('%') == std::string::npos ? line : "env " + line;
}

std::string desktop_entry(const ShortcutTarget& shortcut) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name={}\n"
        "Comment={}\n"
        "Exec={}\n"
        "Path={}\n"
        "Icon={}\n"
        "Terminal=false\n"
        "Categories=Game;\n"
        "StartupWMClass=tessovar-launcher\n",
        desktop_string(shortcut.name), desktop_string("Лаунчер игры " + shortcut.name),
        exec_line(shortcut.target), desktop_string(shortcut.dir.string()), kIconName);
}

std::expected<void, ShortcutError> write_file(const fs::path& path, std::string_view bytes,
                                              fs::perms mode) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return failed(path.parent_path(), error);
    }
    fs::path temporary = path;
    temporary += ".part";
    if (auto replaced = replace_file(path, bytes, temporary, mode); !replaced) {
        return failed(replaced.error().path, replaced.error().code);
    }
    return {};
}

// The desktop folder the user's session shows, when there is one; never the home folder.
std::optional<fs::path> desktop_folder(const fs::path& home) {
    std::string args[] = {"DESKTOP"};
    if (auto asked = run_and_capture("xdg-user-dir", args); asked && asked->status == 0) {
        fs::path answer(std::string(unicode::trim(asked->out)));
        std::error_code error;
        if (!answer.empty() && !fs::equivalent(answer, home, error) &&
            fs::is_directory(answer, error)) {
            return answer;
        }
    }
    std::error_code error;
    if (fs::is_directory(home / "Desktop", error)) {
        return home / "Desktop";
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, ShortcutError> create_shortcuts(const ShortcutTarget& shortcut) {
    auto home = env("HOME");
    auto data = xdg_data_dir();
    if (!data) {
        return std::unexpected(
            ShortcutError{ShortcutError::Kind::Failed, "нет домашней папки (HOME не задан)"});
    }
    const std::string entry = desktop_entry(shortcut);
    const std::string file_name = shortcut.name + ".desktop";

    fs::path icon =
        *data / "icons" / "hicolor" / "64x64" / "apps" / (std::string(kIconName) + ".png");
    TESSOVAR_TRY(write_file(icon, shortcut.icon_png, fs::perms(0644)));
    TESSOVAR_TRY(write_file(*data / "applications" / file_name, entry, fs::perms(0755)));
    if (!home || home->empty()) {
        return {};
    }
    if (auto desktop = desktop_folder(*home)) {
        fs::path on_desktop = *desktop / file_name;
        TESSOVAR_TRY(write_file(on_desktop, entry, fs::perms(0755)));
        // GNOME runs desktop entries only once they are marked trusted; elsewhere the execute
        // bit is enough, and gio may well be absent.
        std::string args[] = {"set", on_desktop.string(), "metadata::trusted", "true"};
        (void)run_and_capture("gio", args);
    }
    return {};
}

}  // namespace tessovar::platform
