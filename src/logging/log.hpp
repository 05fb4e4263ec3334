#pragma once
// The one logging facade of the core. Every module logs with its module path
// as the target ("storage", "cloud::sync", "window_state::desktop").
// Tokens are never passed here; log `token_fingerprint(token)` instead.
#include <fmt/format.h>

#include <string>
#include <string_view>

namespace plixta::log {

enum class Level { Trace, Debug, Info, Warn, Error };

// Sends one line to every sink (standard output and the rotating log file
// once `init_logging` has run; standard error before that).
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Info, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Warn, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Error, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Debug, target, fmt::format(f, std::forward<Args>(args)...));
}

// "len=…, parts=…, prefix=…": what may be logged of a secret.
std::string token_fingerprint(std::string_view token);

}  // namespace plixta::log
