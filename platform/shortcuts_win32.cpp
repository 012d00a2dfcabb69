// Shortcuts on Windows: PowerShell with the WScript.Shell COM object writes TESSOVAR.lnk on the
// desktop and in the Start menu's Programs folder.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/shortcuts.hpp"
#include "platform/unicode.hpp"

namespace tessovar::platform {

namespace {

// Eleven lines joined by line feeds, none after the last.
constexpr const wchar_t* kScript =
    L"$ErrorActionPreference = 'Stop'\n"
    L"$shell = New-Object -ComObject WScript.Shell\n"
    L"foreach ($kind in 'Desktop', 'Programs') {\n"
    L"  $dir = [Environment]::GetFolderPath($kind)\n"
    L"  $link = $shell.CreateShortcut((Join-Path $dir ($env:TV_NAME + '.lnk')))\n"
    L"  $link.TargetPath = $env:TV_TARGET\n"
    L"  $link.WorkingDirectory = $env:TV_DIR\n"
    L"  $link.IconLocation = $env:TV_TARGET + ',0'\n"
    L"  $link.Description = $env:TV_NAME\n"
    L"  $link.Save()\n"
    L"}";

std::wstring widen(const std::string& text) {
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// One argument in the quoting CommandLineToArgvW reads back.
std::wstring quote(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The launcher's environment block plus the three variables the script reads.
std::vector<wchar_t> environment_with(const std::vector<std::wstring>& extra) {
    std::vector<wchar_t> block;
    if (wchar_t* current = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
            block.insert(block.end(), entry, entry + wcslen(entry) + 1);
        }
        FreeEnvironmentStringsW(current);
    }
    for (const std::wstring& entry : extra) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

std::string system_text(DWORD code) {
    return error_text(std::error_code(static_cast<int>(code), std::system_category()));
}

}  // namespace

std::expected<void, ShortcutError> create_shortcuts(const ShortcutTarget& shortcut) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        return std::unexpected(
            ShortcutError{ShortcutError::Kind::CannotStart, system_text(GetLastError())});
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);

    std::wstring command =
        L"powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass "
        L"-Command " +
        quote(kScript);
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    auto environment = environment_with({L"TV_NAME=" + widen(shortcut.name),
                                         L"TV_TARGET=" + shortcut.target.wstring(),
                                         L"TV_DIR=" + shortcut.dir.wstring()});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                  nullptr, &startup, &process);
    DWORD start_error = GetLastError();
    CloseHandle(write_end);
    if (nul != INVALID_HANDLE_VALUE) {
        CloseHandle(nul);
    }
    if (!started) {
        CloseHandle(read_end);
        return std::unexpected(
            ShortcutError{ShortcutError::Kind::CannotStart, system_text(start_error)});
    }
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        output.append(buffer, got);
    }
    CloseHandle(read_end);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (status != 0) {
        return std::unexpected(
            ShortcutError{ShortcutError::Kind::Failed,
                          std::string(unicode::trim(unicode::from_utf8_lossy(output)))});
    }
    return {};
}

}  // namespace tessovar::platform
