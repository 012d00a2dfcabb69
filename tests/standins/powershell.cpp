// A stand-in for powershell.exe that the shortcut tests start in its place (and the install
// tests as the launcher being installed). It writes what it was given (its arguments, every
// environment variable, its working folder and its standard input) as JSON to the file
// STANDIN_RECORD names, whole (through NAME.tmp and a rename). With STANDIN_HOLD set it then
// keeps running until the file that variable names exists. With STANDIN_FAIL set it prints a
// line on its output, that text on its error stream, and ends with 1; otherwise it ends with 0.
#include <windows.h>

#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/win32_support.hpp"

namespace {

using tessovar::platform::win32::narrow;

void write(HANDLE to, const std::string& text) {
    DWORD written = 0;
    ::WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string read_input() {
    std::string held;
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return held;
    }
    char buffer[256];
    DWORD n = 0;
    while (::ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        held.append(buffer, n);
    }
    return held;
}

// A variable's value, empty ones included; nothing when it is not set.
std::optional<std::wstring> variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    ::SetLastError(ERROR_SUCCESS);
    DWORD size = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
    }
    value.resize(size);
    return value;
}

nlohmann::json environment() {
    nlohmann::json variables = nlohmann::json::object();
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        std::wstring_view text(entry);
        std::size_t equals = text.find(L'=', 1);
        variables[narrow(text.substr(0, equals))] = narrow(text.substr(equals + 1));
    }
    ::FreeEnvironmentStringsW(block);
    return variables;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    nlohmann::json record;
    record["args"] = nlohmann::json::array();
    for (int i = 1; i < count; ++i) {
        record["args"].push_back(narrow(args[i]));
    }
    record["environment"] = environment();
    record["stdin"] = read_input();
    std::wstring folder(32768, L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    record["folder"] = narrow(folder);
    if (auto path = variable(L"STANDIN_RECORD")) {
        // Whole or not at all: a test that sees the file may read it at once.
        std::wstring temporary = *path + L".tmp";
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        write(file, record.dump());
        ::CloseHandle(file);
        ::MoveFileExW(temporary.c_str(), path->c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (auto release = variable(L"STANDIN_HOLD")) {
        while (::GetFileAttributesW(release->c_str()) == INVALID_FILE_ATTRIBUTES) {
            ::Sleep(10);
        }
    }
    if (auto text = variable(L"STANDIN_FAIL")) {
        write(::GetStdHandle(STD_OUTPUT_HANDLE), "Creating shortcuts...\r\n");
        write(::GetStdHandle(STD_ERROR_HANDLE), narrow(*text) + "\r\n");
        return 1;
    }
    return 0;
}
