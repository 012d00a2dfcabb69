// Lowercase through the Windows national-language API (the invariant locale: no Turkish or
// Lithuanian special cases). Windows maps one UTF-16 unit to one, so the two full mappings
// that ICU's root locale adds are applied here: U+0130 becomes "i" and a combining dot, and a
// capital sigma at the end of a word becomes the final sigma.
#include <vector>

#include "platform/unicode_lower.hpp"
#include "platform/win32_support.hpp"

namespace tessovar::unicode {
namespace {

constexpr wchar_t kCapitalIWithDot = 0x0130;
constexpr wchar_t kCapitalSigma = 0x03A3;
constexpr wchar_t kFinalSigma = 0x03C2;

// The Unicode rule for the final sigma looks past "case-ignorable" characters (combining
// marks, apostrophes, full stops) to the nearest "cased" letter on each side. The system's
// character types stand in for those two properties.
struct Types {
    std::vector<WORD> ctype1;
    std::vector<WORD> ctype3;
};

bool is_cased(const Types& types, std::size_t i) {
    return (types.ctype1[i] & (C1_UPPER | C1_LOWER)) != 0;
}

bool is_case_ignorable(const std::wstring& text, const Types& types, std::size_t i) {
    switch (text[i]) {
        case L'\'':
        case L'.':
        case L':':
        case 0x00AD:  // soft hyphen
        case 0x00B7:  // middle dot
        case 0x2019:  // right single quotation mark
            return true;
        default:
            return (types.ctype3[i] & (C3_NONSPACING | C3_DIACRITIC)) != 0 && !is_cased(types, i);
    }
}

bool ends_word(const std::wstring& text, const Types& types, std::size_t at) {
    bool cased_before = false;
    for (std::size_t i = at; i-- > 0;) {
        if (!is_case_ignorable(text, types, i)) {
            cased_before = is_cased(types, i);
            break;
        }
    }
    if (!cased_before) {
        return false;
    }
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (!is_case_ignorable(text, types, i)) {
            return !is_cased(types, i);
        }
    }
    return true;
}

}  // namespace

std::string lower_valid(const std::string& valid) {
    std::wstring text = tessovar::platform::win32::widen(valid);
    if (text.empty()) {
        return valid;
    }
    const int size = static_cast<int>(text.size());
    std::wstring lowered(text.size(), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(), size, lowered.data(),
                        size, nullptr, nullptr, 0) != size) {
        return valid;
    }
    Types types{std::vector<WORD>(text.size()), std::vector<WORD>(text.size())};
    ::GetStringTypeW(CT_CTYPE1, text.c_str(), size, types.ctype1.data());
    ::GetStringTypeW(CT_CTYPE3, text.c_str(), size, types.ctype3.data());
    std::wstring out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kCapitalIWithDot) {
            out += L"i\u0307";
        } else if (text[i] == kCapitalSigma && ends_word(text, types, i)) {
            out += kFinalSigma;
        } else {
            out += lowered[i];
        }
    }
    return tessovar::platform::win32::narrow(out);
}

}  // namespace tessovar::unicode
