// Lowercase through ICU's root locale.
#include <unicode/ucasemap.h>

#include <memory>

#include "platform/unicode_lower.hpp"

namespace tessovar::unicode {

std::string lower_valid(const std::string& valid) {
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
                                         valid.data(), static_cast<int32_t>(valid.size()), &status);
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

}  // namespace tessovar::unicode
