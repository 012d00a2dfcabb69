#include "platform/unicode.hpp"

#include <algorithm>
#include <array>

#include "platform/unicode_lower.hpp"

namespace tessovar::unicode {
namespace {

constexpr char32_t kIllFormed = 0xFFFFFFFF;

// Reads one code point at `*i`, advancing `*i`. An ill-formed sequence gives kIllFormed and is
// consumed as one maximal subpart (the Unicode recommendation that ICU, WHATWG and most
// decoders follow): the longest prefix of a well-formed sequence, or else one byte.
char32_t next(std::string_view text, std::size_t* i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(*i);
    ++*i;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The accepted range of the second byte narrows for some leads (Unicode Table 3-7), which
    // rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return kIllFormed;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (*i >= text.size()) {
            return kIllFormed;
        }
        unsigned char c = byte(*i);
        if (c < low || c > high) {
            return kIllFormed;
        }
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (c & 0x3F);
        ++*i;
    }
    return value;
}

// The characters with the White_Space property (Unicode PropList; unchanged since 6.3).
bool is_space(char32_t c) {
    static constexpr std::array<char32_t, 25> kSpaces = {
        0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
        0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
        0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
    };
    return std::binary_search(kSpaces.begin(), kSpaces.end(), c);
}

// Line breaks as Unicode's line breaking algorithm takes them (class BK, CR, LF, NL).
bool breaks_line(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// General category Cc: C0, DEL and C1.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The explicit bidi formatting characters that open a scope (LRE, RLE, PDF, LRO, RLO; LRI,
// RLI, FSI, PDI). The marks (LRM, RLM, ALM) change no neighbour's order and stay.
bool is_bidi_scope(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::size_t utf16_units(char32_t c) {
    return (c != kIllFormed && c > 0xFFFF) ? 2 : 1;
}

// A UTF-8 continuation byte (10xxxxxx) never starts a character.
bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string_view trim(std::string_view text) {
    std::size_t i = 0;
    std::size_t start = text.size();
    std::size_t end = 0;
    while (i < text.size()) {
        std::size_t at = i;
        char32_t c = next(text, &i);
        if (c == kIllFormed || !is_space(c)) {
            start = std::min(start, at);
            end = i;
        }
    }
    if (start >= end) {
        return text.substr(0, 0);
    }
    return text.substr(start, end - start);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string to_lower(std::string_view text) {
    return lower_valid(from_utf8_lossy(text));
}

std::string from_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t at = i;
        if (next(bytes, &i) == kIllFormed) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(at, i - at));
        }
    }
    return out;
}

std::string display_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t at = i;
        char32_t c = next(text, &i);
        if (c == kIllFormed) {
            out += "\xEF\xBF\xBD";
        } else if (c == '\r' && i < text.size() && text[i] == '\n') {
            out += ' ';
            ++i;
        } else if (c == '\t' || breaks_line(c)) {
            out += ' ';
        } else if (!is_control(c) && !is_bidi_scope(c)) {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (next(bytes, &i) == kIllFormed) {
            return false;
        }
    }
    return true;
}

std::size_t utf16_offset(std::string_view text, std::size_t utf8_offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size() && i < utf8_offset) {
        units += utf16_units(next(text, &i));
    }
    return units;
}

std::size_t utf8_offset(std::string_view text, std::size_t utf16) {
    // The first character that starts at or after `utf16`: inside a surrogate pair that is the
    // character after the pair.
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (units >= utf16) {
            return i;
        }
        units += utf16_units(next(text, &i));
    }
    return text.size();
}

std::size_t previous_boundary(std::string_view text, std::size_t offset) {
    std::size_t at = std::min(offset, text.size());
    while (at > 0) {
        --at;
        if (!is_continuation(text[at])) {
            break;
        }
    }
    return at;
}

std::size_t next_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return text.size();
    }
    std::size_t at = offset + 1;
    while (at < text.size() && is_continuation(text[at])) {
        ++at;
    }
    return at;
}

std::string_view truncate_to_boundary(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && is_continuation(text[end])) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace tessovar::unicode
