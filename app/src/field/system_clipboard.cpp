#include "app/src/field/system_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/src/widgets/qt_values.hpp"

namespace tessovar::app::field {

// Reads and writes plain text in the system clipboard's Clipboard mode, converting through UTF-8.
// A clipboard with no text data reads as nothing rather than as an empty string.
std::optional<std::string> SystemClipboard::read_text() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text().toStdString();
}

void SystemClipboard::write_text(std::string_view text) {
    QGuiApplication::clipboard()->setText(widgets::qt_text(text), QClipboard::Clipboard);
}

}  // namespace tessovar::app::field
