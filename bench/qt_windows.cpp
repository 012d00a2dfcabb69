/*
 * Scans a child's standard-error file line by line; a file that cannot be opened reads as no
 * lines.
 */
#include "bench/qt_windows.hpp"

#include <fstream>

namespace tessovar::bench {

std::string info_line(const std::filesystem::path& errors, std::string_view what) {
    std::ifstream in(errors);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(what) != std::string::npos) {
            return line;
        }
    }
    return "";
}

}  // namespace tessovar::bench
