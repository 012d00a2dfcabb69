// A stand-in program that the Windows process tests start: it tells what it was given.
//   child record ARGS...  writes its arguments, whether it has a console window and how many
//                         bytes its standard input held to "record.txt" in its working folder,
//                         and ends with 7;
//   child print           writes "to out" and "to err" to its two output streams and the
//                         number of bytes its standard input held to the first, and ends with 3.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/win32_support.hpp"

namespace {

void write(HANDLE to, const std::string& text) {
    DWORD written = 0;
    ::WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The bytes standard input held up to its end, or "none" when there is no such stream.
std::string input_size() {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!usable(input)) {
        return "none";
    }
    std::size_t held = 0;
    char buffer[256];
    DWORD n = 0;
    while (::ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        held += n;
    }
    return std::to_string(held);
}

}  // namespace

int main(int argc, char** argv) {
    // The words as the launcher and the tool read theirs.
    std::vector<std::string> words = tessovar::platform::command_line_arguments(argc, argv);
    std::string mode = words.size() > 1 ? words[1] : "";
    if (mode == "record") {
        std::string text;
        for (std::size_t i = 2; i < words.size(); ++i) {
            text += "arg:" + words[i] + "\n";
        }
        text += std::string("console:") + (::GetConsoleWindow() != nullptr ? "yes" : "no") + "\n";
        text += "stdin:" + input_size() + "\n";
        HANDLE file = ::CreateFileW(L"record.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        write(file, text);
        ::CloseHandle(file);
        return 7;
    }
    if (mode == "print") {
        write(::GetStdHandle(STD_OUTPUT_HANDLE), "to out\n");
        write(::GetStdHandle(STD_ERROR_HANDLE), "to err\n");
        write(::GetStdHandle(STD_OUTPUT_HANDLE), "stdin " + input_size() + "\n");
        return 3;
    }
    return 1;
}
