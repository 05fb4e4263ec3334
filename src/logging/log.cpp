#include "logging/log.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <chrono>

#include "logging/installed_logger.hpp"
#include "logging/line_format.hpp"
#include "textutil/text.hpp"

namespace plixta::log {
namespace {

// Both loggers are never destroyed: pool workers may still log while the
// process exits, and every line is flushed as it is written.
std::atomic<std::shared_ptr<spdlog::logger>>& installed() {
  static auto* logger = new std::atomic<std::shared_ptr<spdlog::logger>>();
  return *logger;
}

// Before logging starts, lines go to standard error only.
const std::shared_ptr<spdlog::logger>& early_logger() {
  static const auto* logger = new std::shared_ptr<spdlog::logger>([] {
    auto made = std::make_shared<spdlog::logger>("plixta-early", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    made->set_pattern("%v");
    made->set_level(spdlog::level::trace);
    return made;
  }());
  return *logger;
}

}  // namespace

namespace detail {
bool install(std::shared_ptr<spdlog::logger> logger) {
  std::shared_ptr<spdlog::logger> none;
  return installed().compare_exchange_strong(none, std::move(logger));
}
}  // namespace detail

void write(Level level, std::string_view target, std::string_view message) {
  // The one level of this program: Info and above pass, nothing else filters.
  if (level < Level::Info) return;
  const std::string line = format_line(std::chrono::system_clock::now(), level, target, message);
  auto logger = installed().load();
  const auto& sink = logger ? logger : early_logger();
  sink->log(level == Level::Error ? spdlog::level::err
            : level == Level::Warn ? spdlog::level::warn
                                   : spdlog::level::info,
            spdlog::string_view_t(line.data(), line.size()));
}

std::string token_fingerprint(std::string_view token) {
  std::size_t parts = 1;
  for (char c : token) parts += c == '.' ? 1 : 0;
  return fmt::format("len={}, parts={}, prefix={}...", token.size(), parts,
                     text::truncate_code_points(token, 4));
}

}  // namespace plixta::log
