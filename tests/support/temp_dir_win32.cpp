// The Windows side of the test helpers: temp folders and the environment.
#include <windows.h>

#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.hpp"

namespace tessovar::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = base / ("tessovar-test-" + std::to_string(random() % 1000000000));
        // CreateDirectoryW refuses an existing name, as mkdtemp does.
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temp folder could be made");
}

namespace {

std::wstring wide(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end())).native();
}

std::optional<std::string> read_env(const std::string& name) {
    std::wstring value(32768, L'\0');
    ::SetLastError(ERROR_SUCCESS);
    DWORD size = ::GetEnvironmentVariableW(wide(name).c_str(), value.data(),
                                           static_cast<DWORD>(value.size()));
    if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
    }
    value.resize(size);
    auto text = fs::path(value).u8string();
    return std::string(text.begin(), text.end());
}

// Both the system's block and the C runtime's copy, so getenv and GetEnvironmentVariableW agree.
void write_env(const std::string& name, const std::optional<std::string>& value) {
    std::wstring key = wide(name);
    if (value) {
        // The C runtime cannot hold an empty value (it removes the variable), the system can:
        // the system's block is written last and is what the launcher reads.
        ::_wputenv_s(key.c_str(), wide(*value).c_str());
        ::SetEnvironmentVariableW(key.c_str(), wide(*value).c_str());
    } else {
        ::SetEnvironmentVariableW(key.c_str(), nullptr);
        ::_wputenv_s(key.c_str(), L"");
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(read_env(name_)) {
    write_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
    write_env(name_, old_);
}

std::string as_unprivileged(const std::function<std::string()>& work) {
    // Tests run as an ordinary user on Windows: nothing to give up.
    return work();
}

void give_to_unprivileged(const fs::path&) {}

}  // namespace tessovar::testing
