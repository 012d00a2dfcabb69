#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode helpers over ICU, for every place that needs more than bytes.
namespace tessovar::unicode {

// Removes leading and trailing characters with the White_Space property.
// Invalid UTF-8 is never trimmed away.
std::string_view trim(std::string_view text);

// Full Unicode lowercase (multi-character mappings included), independent of any locale.
std::string to_lower(std::string_view text);

// Lowercase of A-Z only, for the ASCII words of protocols (schemes, header names); every other
// byte stays, so byte positions in the copy match the original.
std::string ascii_lower(std::string_view text);

// Decodes bytes as UTF-8, replacing each ill-formed sequence with U+FFFD.
std::string from_utf8_lossy(std::string_view bytes);

// Text from outside (a server, a record, a folder name) made fit for one line of the screen:
// each line break (CR LF counts as one) and tab becomes one space; the other C0 and C1 controls
// and the bidi embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069), which would
// reorder the text around them, are dropped; ill-formed UTF-8 becomes U+FFFD as in
// from_utf8_lossy.
std::string display_line(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The number of UTF-16 code units in the UTF-8 text before byte `utf8_offset`.
// An offset inside a character counts that character's units; past the end, the end.
std::size_t utf16_offset(std::string_view text, std::size_t utf8_offset);

// The byte offset in UTF-8 text of UTF-16 offset `utf16`: the first character starting at or
// after it (an offset inside a surrogate pair moves on past the pair), or the end.
std::size_t utf8_offset(std::string_view text, std::size_t utf16);

// In valid UTF-8 text: the start of the last character that starts before byte `offset`, or 0
// when none does. An offset inside a character steps back to that character's start.
std::size_t previous_boundary(std::string_view text, std::size_t offset);

// In valid UTF-8 text: the start of the first character that starts after byte `offset`, or the
// text's length when none does.
std::size_t next_boundary(std::string_view text, std::size_t offset);

// The longest prefix of valid UTF-8 `text` that fits in `limit` bytes and ends on a character
// boundary.
std::string_view truncate_to_boundary(std::string_view text, std::size_t limit);

}  // namespace tessovar::unicode
