#pragma once

#include <QFont>
#include <QString>

#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace tessovar::app::widgets {

// The three families the launcher draws with.
inline constexpr const char* kTitleFamily = "Tiny5";
inline constexpr const char* kTextFamily = "Onest";
inline constexpr const char* kMonoFamily = "PT Mono";
// The size of text that sets none of its own, in logical pixels.
inline constexpr int kTextSize = 14;

// One TrueType file carried inside the program.
struct FontFile {
    QString name;
    QByteArray bytes;
};

// The built-in font files in the order they are registered: Tiny5, Onest in weights 400, 600
// and 800, PT Mono.
std::vector<FontFile> builtin_fonts();

// Registers font files from memory with the application's font database. Every file is tried;
// on failure the text names the files the font database refused.
[[nodiscard]] std::expected<void, QString> register_fonts(std::span<const FontFile> files);

// The launcher's default font: Onest at the default text size.
QFont default_font();

}  // namespace tessovar::app::widgets
