// The pieces of the theme that need Qt but no window: fonts, the built-in pictures, the
// picture provider and the shadow's blur.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QtTest>

#include <numeric>
#include <vector>

#include "app/src/widgets/blur.hpp"
#include "app/src/widgets/builtin_assets.hpp"
#include "app/src/widgets/fonts.hpp"
#include "app/src/widgets/picture_provider.hpp"

using namespace tessovar;
using namespace tessovar::app;

namespace {

// What a PNG file's header says about its picture.
struct PngHeader {
    // Width and height are read from the IHDR chunk; the tests expect bit_depth 8, colour_type 6
    // and interlace 0.
    int width = 0;
    int height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
};

// Reads IHDR straight after the 8-byte PNG signature. Width starts at offset 16, height at 20,
// then bit depth, colour type and interlace. The 33-byte minimum is 8 signature, 8 chunk header,
// 13 data and 4 CRC bytes.
std::optional<PngHeader> png_header(std::string_view bytes) {
    constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 33 || !bytes.starts_with(signature) || bytes.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    // Widening through unsigned char keeps bytes of 0x80 and above from turning negative.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    auto big_endian = [&](std::size_t at) {
        return static_cast<int>(byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 |
                                byte(at + 3));
    };
    return PngHeader{big_endian(16), big_endian(20), byte(24), byte(25), byte(28)};
}

// The base size of a picture by its name.
QSize base_size(std::string_view name) {
    // Names ending "@2" are doubled by the caller, so "panorama@2" expects 6144 by 1408 and
    // "cube_grass@2" expects 64 by 64.
    if (name.starts_with("panorama")) {
        return {3072, 704};
    }
    if (name.starts_with("fire")) {
        return {128, 128};
    }
    return {32, 32};
}

// Every letter of the Russian alphabet in both cases, including Ё and ё, each checked one by one
// for a glyph.
const QString kCyrillic =
    QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");

}  // namespace

class WidgetsTest : public QObject {
    Q_OBJECT

private slots:
    // Registers the built-in fonts once before all tests. A failure stops the run with the
    // registration error.
    void initTestCase() {
        auto registered = widgets::register_fonts(widgets::builtin_fonts());
        QVERIFY2(registered, qPrintable(registered ? QString() : registered.error()));
    }

    void fontsAreRegisteredWithCyrillic_data() {
        QTest::addColumn<QString>("family");
        QTest::newRow("Tiny5") << QString::fromLatin1(widgets::kTitleFamily);
        QTest::newRow("Onest") << QString::fromLatin1(widgets::kTextFamily);
        QTest::newRow("PT Mono") << QString::fromLatin1(widgets::kMonoFamily);
    }
    // QFontInfo reports the family actually matched, so equality proves no fallback font was used.
    // QRawFont then checks glyph coverage letter by letter, naming the family and letter on
    // failure.
    void fontsAreRegisteredWithCyrillic() {
        QFETCH(QString, family);
        QFont font(family);
        font.setPixelSize(16);
        // No substitution: the family itself answers.
        QCOMPARE(QFontInfo(font).family(), family);
        QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());
        for (QChar letter : kCyrillic) {
            QVERIFY2(raw.supportsCharacter(letter),
                     qPrintable(family + QStringLiteral(": ") + letter));
        }
    }

    // Gathers the weight of every style of the text family. 400, 600 and 800 must each be present;
    // extra weights are allowed.
    void onestComesInThreeWeights() {
        QList<int> weights;
        for (const QString& style :
             QFontDatabase::styles(QString::fromLatin1(widgets::kTextFamily))) {
            weights << QFontDatabase::weight(QString::fromLatin1(widgets::kTextFamily), style);
        }
        for (int weight : {400, 600, 800}) {
            QVERIFY2(weights.contains(weight), qPrintable(QString::number(weight)));
        }
    }

    // A payload that is not a font makes registration fail, and the error text must name the
    // offending file.
    void brokenFontFilesAreNamed() {
        std::vector<widgets::FontFile> files = {{QStringLiteral("broken.ttf"), "not a font"}};
        auto registered = widgets::register_fonts(files);
        QVERIFY(!registered);
        QVERIFY2(registered.error().contains(QStringLiteral("broken.ttf")),
                 qPrintable(registered.error()));
    }

    // Every asset name must load from the store and parse as a PNG header. The checks are size by
    // name and "@2" suffix, 8-bit depth, colour type 6 and no interlace.
    void builtinPicturesAreEightBitRgbaPngsOfTheirSizes() {
        AssetStore store = widgets::builtin_assets();
        for (std::string_view name : kAssetNames) {
            QString label = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
            std::optional<std::string_view> bytes = store.load(name);
            QVERIFY2(bytes, qPrintable(label));
            std::optional<PngHeader> header = png_header(*bytes);
            QVERIFY2(header, qPrintable(label));
            QSize expected = base_size(name) * (name.ends_with("@2") ? 2 : 1);
            QCOMPARE(QSize(header->width, header->height), expected);
            QCOMPARE(header->bit_depth, 8);
            QCOMPARE(header->colour_type, 6);  // RGBA
            QCOMPARE(header->interlace, 0);
        }
    }

    // An id must match a stored name exactly, including case and the "@" suffix. Unknown ids give
    // a null image and an empty reported size.
    void providerDecodesStoredPicturesOnly() {
        widgets::PictureProvider provider(widgets::builtin_assets());
        QSize size;
        QImage grass = provider.requestImage(QStringLiteral("cube_grass@2"), &size, {});
        QCOMPARE(grass.size(), QSize(64, 64));
        QCOMPARE(size, QSize(64, 64));
        QVERIFY(grass.hasAlphaChannel());
        QCOMPARE(provider.requestImage(QStringLiteral("fire@1"), &size, {}).size(),
                 QSize(128, 128));
        for (const char* missing : {"cube_grass@3", "Cube_grass@1", "cube_grass"}) {
            QVERIFY2(provider.requestImage(QString::fromLatin1(missing), &size, {}).isNull(),
                     missing);
            QVERIFY(size.isEmpty());
        }
    }

    // Blurs an 11 by 11 white square centred at (30, 30) in a 61 by 61 mask, with 4.0 as the last
    // argument.
    void blurSpreadsASquareEvenlyAndKeepsItsWeight() {
        constexpr int side = 61;
        std::vector<std::uint8_t> mask(side * side, 0);
        for (int y = 25; y < 36; ++y) {
            for (int x = 25; x < 36; ++x) {
                mask[y * side + x] = 255;
            }
        }
        auto total = [&] { return std::accumulate(mask.begin(), mask.end(), 0LL); };
        long long before = total();
        widgets::blur_mask(mask, side, side, side, 4.0);
        // Rounding in each pass may move a little weight, never much.
        QVERIFY(std::abs(total() - before) < before / 50);
        QVERIFY(mask[30 * side + 30] < 255);
        // Columns 18 and 42 both lie 12 pixels from the centre, so equal values show the spread is
        // even left and right.
        QVERIFY(mask[30 * side + 18] > 0);
        QCOMPARE(mask[30 * side + 18], mask[30 * side + 42]);
        // Row 18 against column 18 checks that the vertical spread matches the horizontal one.
        QCOMPARE(mask[18 * side + 30], mask[30 * side + 18]);
        // The corner lies far beyond the blur's reach and must stay untouched.
        QCOMPARE(mask[0], std::uint8_t{0});
    }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
