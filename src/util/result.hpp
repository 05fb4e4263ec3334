#pragma once
// The one error type of the core: a fallible step answers a value or a text
// that names the step and appends the cause ("Failed to write to temp file: {}").
// Callers pass the text up unchanged unless they have a plainer one for the user.
#include <expected>
#include <string>
#include <utility>

namespace plixta {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace plixta

// Early return on failure, keeping error handling flat:
//   PLIXTA_TRY(auto stamp, atomic_write(path, bytes));
#define PLIXTA_CONCAT_INNER(a, b) a##b
#define PLIXTA_CONCAT(a, b) PLIXTA_CONCAT_INNER(a, b)
#define PLIXTA_TRY_IMPL(tmp, decl, expr)            \
  auto tmp = (expr);                                \
  if (!tmp) return ::plixta::fail(std::move(tmp).error()); \
  decl = std::move(*tmp)
#define PLIXTA_TRY(decl, expr) PLIXTA_TRY_IMPL(PLIXTA_CONCAT(plixta_try_, __LINE__), decl, expr)
// For Status-returning expressions.
#define PLIXTA_CHECK(expr)                                            \
  do {                                                                \
    auto plixta_check_result = (expr);                                \
    if (!plixta_check_result) return ::plixta::fail(std::move(plixta_check_result).error()); \
  } while (0)
// The same two inside a coroutine (an `asio::awaitable` command handler):
//   PLIXTA_CO_TRY(auto id, args.text("boardId"));
#define PLIXTA_CO_TRY_IMPL(tmp, decl, expr)                    \
  auto tmp = (expr);                                           \
  if (!tmp) co_return ::plixta::fail(std::move(tmp).error()); \
  decl = std::move(*tmp)
#define PLIXTA_CO_TRY(decl, expr) PLIXTA_CO_TRY_IMPL(PLIXTA_CONCAT(plixta_co_try_, __LINE__), decl, expr)
#define PLIXTA_CO_CHECK(expr)                                                                   \
  do {                                                                                          \
    auto plixta_check_result = (expr);                                                          \
    if (!plixta_check_result) co_return ::plixta::fail(std::move(plixta_check_result).error()); \
  } while (0)
