#pragma once

#include <filesystem>
#include <string_view>

#include "platform/process.hpp"

namespace tessovar::testing {

// A stand-in program of tests/standins (NAME.exe), built for Windows into the build folder's
// tests/standins; the test programs sit one folder below the build folder.
inline std::filesystem::path standin_program(std::string_view name) {
    std::filesystem::path own = *platform::executable_path();
    std::filesystem::path file = own.parent_path().parent_path() / "tests" / "standins" / name;
    file += ".exe";
    return file;
}

}  // namespace tessovar::testing
