// Shortcuts on Windows: PowerShell with the WScript.Shell COM object writes TESSOVAR.lnk on the
// desktop and in the Start menu's Programs folder.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/shortcuts.hpp"
#include "platform/unicode.hpp"
#include "platform/win32_support.hpp"

namespace tessovar::platform {

namespace fs = std::filesystem;

namespace {

// Eleven lines joined by line feeds, none after the last. The values come as environment
// variables, so that no path is ever read as part of the script.
constexpr const char* kScript =
    "$ErrorActionPreference = 'Stop'\n"
    "$shell = New-Object -ComObject WScript.Shell\n"
    "foreach ($kind in 'Desktop', 'Programs') {\n"
    "  $dir = [Environment]::GetFolderPath($kind)\n"
    "  $link = $shell.CreateShortcut((Join-Path $dir ($env:TV_NAME + '.lnk')))\n"
    "  $link.TargetPath = $env:TV_TARGET\n"
    "  $link.WorkingDirectory = $env:TV_DIR\n"
    "  $link.IconLocation = $env:TV_TARGET + ',0'\n"
    "  $link.Description = $env:TV_NAME\n"
    "  $link.Save()\n"
    "}";

// PowerShell from the system folder by its full path: a bare name would be looked for in the
// launcher's own folder first, which at installation is the download folder. The tests put a
// stand-in in its place through TESSOVAR_POWERSHELL.
fs::path powershell_program() {
    if (auto chosen = env("TESSOVAR_POWERSHELL")) {
        return utf8_path(*chosen);
    }
    std::wstring system(MAX_PATH, L'\0');
    UINT size = ::GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
    system.resize(size < system.size() ? size : 0);
    return fs::path(system) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

}  // namespace

std::expected<void, ShortcutError> create_shortcuts(const ShortcutTarget& shortcut) {
    const std::vector<std::string> args{"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                        "Bypass",     "-Command",        kScript};
    const EnvironmentEntry values[] = {{"TV_NAME", shortcut.name},
                                       {"TV_TARGET", utf8_text(shortcut.target)},
                                       {"TV_DIR", utf8_text(shortcut.dir)}};
    auto ran = run_and_capture(utf8_text(powershell_program()), args, values);
    if (!ran) {
        return std::unexpected(
            ShortcutError{ShortcutError::Kind::CannotStart, error_text(ran.error())});
    }
    if (ran->status != 0) {
        // Only the error stream: what PowerShell prints on its output is no explanation.
        std::string text(unicode::trim(unicode::from_utf8_lossy(ran->err)));
        if (text.empty()) {
            text = fmt::format("PowerShell завершился с кодом {}", ran->status);
        }
        return std::unexpected(ShortcutError{ShortcutError::Kind::Failed, std::move(text)});
    }
    return {};
}

}  // namespace tessovar::platform
