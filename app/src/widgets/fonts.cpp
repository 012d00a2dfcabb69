/*
 * Supplies the font files carried in Qt resources, registers them with the application's font
 * database, and builds the default font from the family and size set in the header.
 */
#include "app/src/widgets/fonts.hpp"

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace tessovar::app::widgets {

std::vector<FontFile> builtin_fonts() {
    std::vector<FontFile> files;
    for (const char* name : {"Tiny5-Regular.ttf", "Onest-Regular.ttf", "Onest-SemiBold.ttf",
                             "Onest-ExtraBold.ttf", "PTMono-Regular.ttf"}) {
        QString file = QString::fromLatin1(name);
        // Font files compress well, so rcc may have packed them; this unpacks when needed.
        QResource resource(QStringLiteral(":/tessovar/fonts/") + file);
        // The file name is kept beside the bytes so that a refusal can name it.
        files.push_back({file, resource.uncompressedData()});
    }
    return files;
}

std::expected<void, QString> register_fonts(std::span<const FontFile> files) {
    QStringList refused;
    for (const FontFile& file : files) {
        // A negative id means the database refused the file; the loop still tries the rest so that
        // one message names every refusal.
        if (QFontDatabase::addApplicationFontFromData(file.bytes) < 0) {
            refused << QStringLiteral("%1 не распознан как шрифт").arg(file.name);
        }
    }
    // With two refused files the message is both refusal texts joined by "; ".
    if (!refused.isEmpty()) {
        return std::unexpected(refused.join(QStringLiteral("; ")));
    }
    return {};
}

QFont default_font() {
    QFont font(QString::fromLatin1(kTextFamily));
    font.setPixelSize(kTextSize);
    return font;
}

}  // namespace tessovar::app::widgets
