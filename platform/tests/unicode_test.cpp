#include <gtest/gtest.h>

#include <string>

#include "platform/unicode.hpp"

namespace tessovar::unicode {
namespace {

TEST(Unicode, TrimRemovesWhiteSpaceOnly) {
    struct Case {
        std::string in, out;
    };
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
    const Case cases[] = {
        {"C:\\Users\\ИВАН", "c:\\users\\иван"},
        {"İ", "i\u0307"},  // one character becomes two
        {"ΣΑΣ", "σας"},    // final sigma
        {"ABC\xFF", "abc\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_lower(c.in), c.out) << "input: " << c.in;
    }
}

TEST(Unicode, LossyDecodingReplacesEachBadSequence) {
    struct Case {
        std::string in, out;
    };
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
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    }
}

TEST(Unicode, Utf16OffsetsCountSurrogatePairs) {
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
    EXPECT_EQ(truncate_to_boundary(cyrillic, 5), "жж");
    EXPECT_EQ(truncate_to_boundary(cyrillic, 4), "жж");
    EXPECT_EQ(truncate_to_boundary(cyrillic, 1), "");
}

TEST(Unicode, BoundariesStepOneCharacter) {
    const std::string text = "a\u00F1\U0001F600b";  // characters start at bytes 0, 1, 3, 7
    struct Case {
        std::size_t offset, previous, next;
    };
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
