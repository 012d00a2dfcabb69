#pragma once

#include "app/src/field/clipboard.hpp"

namespace tessovar::app::field {

// The field's clipboard on the application's system clipboard (QGuiApplication must exist).
class SystemClipboard : public Clipboard {
public:
    std::optional<std::string> read_text() override;
    void write_text(std::string_view text) override;
};

}  // namespace tessovar::app::field
