#pragma once

#include <expected>
#include <type_traits>
#include <utility>

// Passing a failure on to the caller, for functions that return std::expected.
//
//   TESSOVAR_TRY(write_record(path, record));            // on failure, returns its error
//   TESSOVAR_TRY_ASSIGN(auto text, read_text(path));     // else `text` is the value
//   TESSOVAR_TRY_ASSIGN(version.id, object.string("id"));
//
// The error converts to the calling function's error type as std::expected allows. Plain
// statements only (no GNU statement expressions), so the code stays -Wpedantic clean.
// TESSOVAR_TRY takes only results without a value: a value it would drop (a lock, a handle, a
// count) is refused when compiling, since dropping it is rarely what was meant.
namespace tessovar_try_detail {
template <class Result>
inline constexpr bool is_valueless =
    std::is_void_v<typename std::remove_cvref_t<Result>::value_type>;
}  // namespace tessovar_try_detail

#define TESSOVAR_TRY(expr)                                                                \
    do {                                                                                  \
        auto&& tessovar_try_result_ = (expr);                                             \
        static_assert(tessovar_try_detail::is_valueless<decltype(tessovar_try_result_)>,  \
                      "TESSOVAR_TRY drops this value: take it with TESSOVAR_TRY_ASSIGN"); \
        if (!tessovar_try_result_) {                                                      \
            return std::unexpected(std::move(tessovar_try_result_).error());              \
        }                                                                                 \
    } while (false)

#define TESSOVAR_TRY_ASSIGN(target, expr) \
    TESSOVAR_TRY_ASSIGN_WITH(TESSOVAR_TRY_JOIN(tessovar_try_value_, __LINE__), target, expr)

#define TESSOVAR_TRY_ASSIGN_WITH(temporary, target, expr)     \
    auto temporary = (expr);                                  \
    if (!temporary) {                                         \
        return std::unexpected(std::move(temporary).error()); \
    }                                                         \
    target = std::move(*temporary)

#define TESSOVAR_TRY_JOIN(a, b) TESSOVAR_TRY_JOIN_NOW(a, b)
#define TESSOVAR_TRY_JOIN_NOW(a, b) a##b
