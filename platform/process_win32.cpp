// Windows processes: the running executable, starting programs without a console window, and
// waiting for them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "platform/win32_support.hpp"

// After <windows.h>, which the line above brings.
#include <shellapi.h>

namespace tessovar::platform {
namespace {

using win32::fail;
using win32::Handle;
using win32::widen;

// Appends one argument as the C runtime's command-line parser (CommandLineToArgvW) reads it
// back: quoted when it is empty or holds blanks or quotes, backslashes doubled before a quote.
void append_argument(std::wstring& line, std::wstring_view argument) {
    if (!line.empty()) {
        line += L' ';
    }
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(std::wstring_view program, std::span<const std::string> args) {
    std::wstring line;
    append_argument(line, program);
    for (const std::string& arg : args) {
        append_argument(line, widen(arg));
    }
    return line;
}

// The handles a started program may inherit, and no other: a pipe of one helper must not leak
// into another started at the same time, or its reader would wait for a writer that lives on.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        ok_ = ::InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
              ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                          handles_.data(), handles_.size() * sizeof(HANDLE),
                                          nullptr, nullptr);
    }
    ~InheritedHandles() {
        if (list_ != nullptr) {
            ::DeleteProcThreadAttributeList(list_);
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    bool ok() const { return ok_; }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    bool ok_ = false;
};

Handle inheritable_null_input() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A pipe whose write end the child inherits; the read end stays here.
bool make_pipe(Handle& read_end, Handle& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!::CreatePipe(&reader, &writer, &inherit, 0)) {
        return false;
    }
    read_end = Handle(reader);
    write_end = Handle(writer);
    return ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0) != 0;
}

void read_all(HANDLE pipe, std::string& sink) {
    std::array<char, 4096> buffer;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) ||
            n == 0) {
            return;
        }
        sink.append(buffer.data(), n);
    }
}

// Environment names compared as Windows reads them: in any letter case.
int compare_names(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE);
}

// The launcher's environment block with `extra` added, each replacing a variable of its name
// (in any letter case, as Windows reads names), sorted by name as the system keeps it.
std::vector<wchar_t> environment_block(std::span<const EnvironmentEntry> extra) {
    std::vector<std::wstring> entries;
    std::vector<std::wstring> added_names;
    for (const EnvironmentEntry& added : extra) {
        added_names.push_back(widen(added.name));
    }
    if (wchar_t* current = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
            std::wstring_view text(entry);
            // Names may start with "=" (the hidden per-drive folders), so look from the second.
            std::wstring_view name = text.substr(0, text.find(L'=', 1));
            bool replaced = false;
            for (const std::wstring& added : added_names) {
                replaced = replaced || compare_names(added, name) == CSTR_EQUAL;
            }
            if (!replaced) {
                entries.emplace_back(text);
            }
        }
        ::FreeEnvironmentStringsW(current);
    }
    for (std::size_t i = 0; i < extra.size(); ++i) {
        entries.push_back(added_names[i] + L"=" + widen(extra[i].value));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return compare_names(a, b) == CSTR_LESS_THAN;
    });
    std::vector<wchar_t> block;
    for (const std::wstring& entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::vector<std::string> command_line_arguments(int, char**) {
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return words;
    }
    for (int i = 0; i < count; ++i) {
        words.push_back(win32::narrow(wide[i]));
    }
    ::LocalFree(wide);
    return words;
}

std::optional<std::filesystem::path> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD size =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (size == 0) {
            return std::nullopt;
        }
        if (size < buffer.size()) {
            buffer.resize(size);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);  // cut short: try again with more room
    }
}

std::expected<Process, std::error_code> spawn_process(const std::filesystem::path& program,
                                                      std::span<const std::string> args,
                                                      const std::filesystem::path& working_dir) {
    std::filesystem::path shown = program;
    shown.make_preferred();
    std::wstring line = command_line(shown.native(), args);
    std::wstring application = win32::api_path(program);
    std::wstring folder;
    if (!working_dir.empty()) {
        folder = std::filesystem::absolute(working_dir).make_preferred().native();
    }
    // No console window. Standard input is the empty NUL device, so a game that reads it ends
    // at once instead of waiting on the launcher; it inherits that handle and nothing else, and
    // no output handles (a windowed launcher has no console to lend).
    Handle input = inheritable_null_input();
    if (!input.ok()) {
        return fail();
    }
    InheritedHandles inherited({input.get()});
    if (!inherited.ok()) {
        return fail();
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.lpAttributeList = inherited.get();
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(
            application.c_str(), line.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, nullptr,
            folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started)) {
        return fail();
    }
    ::CloseHandle(started.hThread);
    return Process{reinterpret_cast<std::intptr_t>(started.hProcess)};
}

std::expected<ProcessOutput, std::error_code> run_and_capture(
    const std::string& program, std::span<const std::string> args,
    std::span<const EnvironmentEntry> environment) {
    Handle input = inheritable_null_input();
    if (!input.ok()) {
        return fail();
    }
    Handle out_read, out_write, err_read, err_write;
    if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
        return fail();
    }
    InheritedHandles inherited({input.get(), out_write.get(), err_write.get()});
    if (!inherited.ok()) {
        return fail();
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    startup.lpAttributeList = inherited.get();
    // No application name: the system looks a bare name up itself (the program's folder, the
    // system folders, then PATH) and adds ".exe".
    std::wstring line = command_line(widen(program), args);
    // Without additions the launcher's own environment is passed on as it is.
    std::vector<wchar_t> block;
    if (!environment.empty()) {
        block = environment_block(environment);
    }
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
            block.empty() ? nullptr : block.data(), nullptr, &startup.StartupInfo, &started)) {
        return fail();
    }
    ::CloseHandle(started.hThread);
    // Our copies of the child's ends go, so that each pipe ends when the child closes it.
    input = Handle();
    out_write = Handle();
    err_write = Handle();
    // Both pipes are drained at once; a helper that fills one while we wait on the other would
    // otherwise block forever.
    ProcessOutput output;
    std::thread errors([&] { read_all(err_read.get(), output.err); });
    read_all(out_read.get(), output.out);
    errors.join();
    output.status = wait_process(Process{reinterpret_cast<std::intptr_t>(started.hProcess)});
    return output;
}

int wait_process(Process process) {
    HANDLE handle = reinterpret_cast<HANDLE>(process.id);
    DWORD code = 0;
    bool ended = ::WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 &&
                 ::GetExitCodeProcess(handle, &code);
    ::CloseHandle(handle);
    return ended ? static_cast<int>(code) : -1;
}

void release_free_memory() {
    // The Windows heap hands large freed blocks back by itself.
}

bool stderr_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void exit_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tessovar::platform
