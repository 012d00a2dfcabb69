#pragma once

#include <string>

// The one piece of the Unicode helpers that needs the system's character data: ICU on Linux,
// the Windows national-language API on Windows.
namespace tessovar::unicode {

// Full lowercase (multi-character mappings and the final sigma included), locale-free, of
// text that is already valid UTF-8.
std::string lower_valid(const std::string& text);

}  // namespace tessovar::unicode
