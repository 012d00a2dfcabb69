#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessovar::app::field {

// The plain-text clipboard as the field uses it. The field takes it as an argument, so the
// editing rules run against a fake in tests and against the system clipboard in the window.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The clipboard's text as UTF-8, or nothing when it holds no text.
    virtual std::optional<std::string> read_text() = 0;
    // Replaces the clipboard's content with one plain-text item.
    virtual void write_text(std::string_view text) = 0;
};

}  // namespace tessovar::app::field
