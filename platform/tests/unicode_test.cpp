/*
 * Checks the UTF-8 text helpers against tables of input and expected output: trimming by the
 * Unicode White_Space property, full locale-free lowercasing beside an ASCII-only one, lossy
 * decoding that puts one U+FFFD per bad subpart, flattening text to one display line, conversion
 * between byte and UTF-16 offsets, and stepping or cutting only at character boundaries. Most
 * tests loop over a Case array and stream the input into the failure message, so a failure names
 * the case that broke.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/unicode.hpp"

namespace tessovar::unicode {
namespace {

TEST(Unicode, TrimRemovesWhiteSpaceOnly) {
    struct Case {
        std::string in, out;
    };
    // Both ends are trimmed while inner spaces stay, as " a b " shows, and an input of only spaces
    // becomes empty.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" a b ", "a b"},
        {"\t\r\nhost\n", "host"},
        {"\u00A0\u3000host\u2003", "host"},  // no-break, ideographic and em spaces
        {"\u200Bhost", "\u200Bhost"},        // zero width space has no White_Space property
        {" \xFF ", "\xFF"},                  // invalid bytes are kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.in), c.out) << "input: " << c.in;
    }
}

TEST(Unicode, LowercaseIsFullAndLocaleFree) {
    struct Case {
        std::string in, out;
    };
    // to_lower decodes the text first, so an invalid byte comes out as U+FFFD, whereas ascii_lower
    // below keeps the same byte.
    const Case cases[] = {
        {"C:\\Users\\ИВАН", "c:\\users\\иван"},
        {"İ", "i\u0307"},  // one character becomes two
        {"ΣΑΣ", "σας"},    // final sigma
        {"ABC\xFF", "abc\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_lower(c.in), c.out) << "input: " << c.in;
    }
    // The protocols' lowercase leaves everything but A-Z, byte for byte.
    EXPECT_EQ(ascii_lower("HTTPS://Хост.EXAMPLE/İ\xFF"), "https://Хост.example/İ\xFF");
}

TEST(Unicode, LossyDecodingReplacesEachBadSequence) {
    struct Case {
        std::string in, out;
    };
    // A truncated sequence gives one U+FFFD, but C0 can never begin a sequence and ED cannot be
    // followed by A0, so in those two cases each byte is its own bad subpart and gets its own
    // replacement.
    const Case cases[] = {
        {"plain", "plain"},
        {"añb", "añb"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xE2\x82", "\uFFFD"},        // truncated three-byte sequence: one maximal subpart
        {"\xC0\xAF", "\uFFFD\uFFFD"},  // overlong form
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from_utf8_lossy(c.in), c.out);
        // is_valid_utf8 must agree with the decoder: the input is valid exactly when lossy
        // decoding changed nothing.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    }
}

TEST(Unicode, DisplayLineKeepsTextOnOneLineInItsOrder) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // Each line break becomes one space, with \r\n counting as one break; other C0 and C1 controls
    // and the bidi embedding, override and isolate characters are removed, while the directional
    // marks stay.
    const Case cases[] = {
        {"plain", "Сервер у костра", "Сервер у костра"},
        {"markup is text", "<b>x</b>", "<b>x</b>"},
        {"line breaks", "a\nb\rc\r\nd", "a b c d"},
        {"breaks in a row stay apart", "a\n\nb", "a  b"},
        {"tab, vertical tab, form feed", "a\tb\vc\fd", "a b c d"},
        {"next line, line and paragraph separators", "a\u0085b\u2028c\u2029d", "a b c d"},
        {"other controls",
         std::string("a\0b", 3) + "\x01\x1B[31mc\x7F"
                                  "d\u0080\u009F",
         "ab[31mcd"},
        {"embeddings and overrides", "\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee", "abcde"},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", "abc"},
        {"marks stay", "a\u200Eb\u200Fc\u061Cd", "a\u200Eb\u200Fc\u061Cd"},
        {"ill-formed bytes", "a\xFF\xC0\xAF\nb", "a\uFFFD\uFFFD\uFFFD b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_line(c.in), c.out) << c.what;
        // Running display_line on its own output must change nothing.
        EXPECT_EQ(display_line(c.out), c.out) << c.what << ": a shown line stays as it is";
    }
}

TEST(Unicode, Utf16OffsetsCountSurrogatePairs) {
    // Characters start at bytes 0, 1, 3 and 7 and at UTF-16 units 0, 1, 2 and 4, with the end at
    // unit 5; so byte 7 maps to unit 4 and any offset past the end is clamped to 5.
    const std::string text = "a\u00F1\U0001F600b";  // 1 + 2 + 4 + 1 bytes; 1 + 1 + 2 + 1 units
    EXPECT_EQ(utf16_offset(text, 0), 0u);
    EXPECT_EQ(utf16_offset(text, 1), 1u);
    EXPECT_EQ(utf16_offset(text, 3), 2u);
    EXPECT_EQ(utf16_offset(text, 7), 4u);
    EXPECT_EQ(utf16_offset(text, 8), 5u);
    EXPECT_EQ(utf16_offset(text, 99), 5u);
    EXPECT_EQ(utf8_offset(text, 0), 0u);
    EXPECT_EQ(utf8_offset(text, 2), 3u);
    EXPECT_EQ(utf8_offset(text, 3), 7u) << "inside a pair moves on to the next character";
    EXPECT_EQ(utf8_offset(text, 4), 7u);
    EXPECT_EQ(utf8_offset(text, 5), 8u);
    EXPECT_EQ(utf8_offset(text, 50), 8u);
}

TEST(Unicode, TruncationEndsOnACharacterBoundary) {
    const std::string cyrillic = "жжж";  // two bytes each
    EXPECT_EQ(truncate_to_boundary(cyrillic, 6), cyrillic);
    // Five bytes would cut the third ж in half, so the cut falls back to four; a single byte
    // cannot hold any ж, leaving nothing.
    EXPECT_EQ(truncate_to_boundary(cyrillic, 5), "жж");
    EXPECT_EQ(truncate_to_boundary(cyrillic, 4), "жж");
    EXPECT_EQ(truncate_to_boundary(cyrillic, 1), "");
}

TEST(Unicode, BoundariesStepOneCharacter) {
    const std::string text = "a\u00F1\U0001F600b";  // characters start at bytes 0, 1, 3, 7
    struct Case {
        std::size_t offset, previous, next;
    };
    // Offset 2 lies inside ñ, so the steps go to its neighbours 1 and 3; previous stays at 0 from
    // 0, next stays at the end from 8, and offset 20 is treated like the end.
    const Case cases[] = {
        {0, 0, 1}, {1, 0, 3}, {2, 1, 3}, {3, 1, 7}, {5, 3, 7}, {7, 3, 8}, {8, 7, 8}, {20, 7, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(previous_boundary(text, c.offset), c.previous) << "offset " << c.offset;
        EXPECT_EQ(next_boundary(text, c.offset), c.next) << "offset " << c.offset;
    }
}

}  // namespace
}  // namespace tessovar::unicode
