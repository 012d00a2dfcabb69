#pragma once

#include <expected>
#include <utility>

// Passing a failure on to the caller, for functions that return std::expected.
//
//   TESSOVAR_TRY(write_record(path, record));            // on failure, returns its error
//   TESSOVAR_TRY_ASSIGN(auto text, read_text(path));     // else `text` is the value
//   TESSOVAR_TRY_ASSIGN(version.id, object.string("id"));
//
// The error converts to the calling function's error type as std::expected allows. Plain
// statements only (no GNU statement expressions), so the code stays -Wpedantic clean.
#define TESSOVAR_TRY(expr)                                                   \
    do {                                                                     \
        auto&& tessovar_try_result_ = (expr);                                \
        if (!tessovar_try_result_) {                                         \
            return std::unexpected(std::move(tessovar_try_result_).error()); \
        }                                                                    \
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
