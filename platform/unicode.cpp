#include "platform/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cassert>
#include <memory>

namespace tessovar::unicode {
namespace {

// Reads one code point at `*i`, advancing `*i`; negative for an ill-formed sequence, which
// ICU consumes as one maximal subpart (the same rule as WHATWG and most UTF-8 decoders).
UChar32 next(std::string_view text, int32_t* i) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), *i, static_cast<int32_t>(text.size()),
            c);
    return c;
}

bool is_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// A UTF-8 continuation byte (10xxxxxx) never starts a character.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim(std::string_view text) {
    int32_t i = 0;
    int32_t start = static_cast<int32_t>(text.size());
    int32_t end = 0;
    while (i < static_cast<int32_t>(text.size())) {
        int32_t at = i;
        UChar32 c = next(text, &i);
        if (!is_space(c)) {
            if (start > at) {
                start = at;
            }
            end = i;
        }
    }
    if (start >= end) {
        return text.substr(0, 0);
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string to_lower(std::string_view text) {
    std::string valid = from_utf8_lossy(text);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale name is ICU's root locale: no Turkish or Lithuanian special cases.
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                             &ucasemap_close);
    if (U_FAILURE(status)) {
        return valid;
    }
    std::string out(valid.size() + 16, '\0');
    for (;;) {
        status = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                         valid.data(), static_cast<int32_t>(valid.size()),
                                         &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(status)) {
            return valid;
        }
        out.resize(static_cast<size_t>(n));
        return out;
    }
}

std::string from_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size())) {
        int32_t at = i;
        UChar32 c = next(bytes, &i);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(static_cast<size_t>(at), static_cast<size_t>(i - at)));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    int32_t i = 0;
    while (i < static_cast<int32_t>(bytes.size())) {
        if (next(bytes, &i) < 0) {
            return false;
        }
    }
    return true;
}

std::size_t utf16_offset(std::string_view text, std::size_t utf8_offset) {
    std::size_t units = 0;
    int32_t i = 0;
    while (i < static_cast<int32_t>(text.size()) && static_cast<std::size_t>(i) < utf8_offset) {
        UChar32 c = next(text, &i);
        units += (c > 0xFFFF) ? 2 : 1;
    }
    return units;
}

std::size_t utf8_offset(std::string_view text, std::size_t utf16) {
    // The first character that starts at or after `utf16`: inside a surrogate pair that is the
    // character after the pair.
    std::size_t units = 0;
    int32_t i = 0;
    while (i < static_cast<int32_t>(text.size())) {
        if (units >= utf16) {
            return static_cast<std::size_t>(i);
        }
        UChar32 c = next(text, &i);
        units += (c > 0xFFFF) ? 2 : 1;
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
