/*
 * Builds the process-wide logger from a standard output sink and a file sink wrapping
 * RotatingLogFile, and installs it once. It also picks the default log folder from the environment
 * and forwards page lines into the same log. The spdlog settings pass each line through unchanged
 * and unfiltered, because `write` has already formatted and filtered it.
 */
#include "logging/setup.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <mutex>

#include "logging/installed_logger.hpp"
#include "logging/line_format.hpp"
#include "logging/log.hpp"
#include "logging/rotating_file.hpp"

namespace plixta::log {
namespace {

// Lines arrive fully formatted; the sink adds the line break and keeps the
// file within its size.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // The sink owns the file; base_sink's mutex serialises the calls, which RotatingLogFile
  // requires.
  explicit RotatingFileSink(std::unique_ptr<RotatingLogFile> file) : file_(std::move(file)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Only the payload is used: the text arrives already formatted by format_line.
    std::string line(msg.payload.data(), msg.payload.size());
    line.push_back('\n');
    // A line that cannot be written has nowhere else to be reported.
    (void)file_->write(line);
  }
  void flush_() override { file_->flush(); }

 private:
  std::unique_ptr<RotatingLogFile> file_;
};

}  // namespace

std::filesystem::path default_log_folder() {
  std::filesystem::path base;
  // XDG_STATE_HOME counts only when it is an absolute path; an empty or relative value falls
  // through to HOME.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    // With neither variable usable, the system temporary folder is the base.
    base = std::filesystem::temp_directory_path();
  }
  return base / "com.plixta.desktop" / "logs";
}

Status init_logging(const std::filesystem::path& log_dir) {
  PLIXTA_TRY(auto file, RotatingLogFile::open(log_dir, std::string(kLogFileStem)));
  auto stdout_sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  auto file_sink = std::make_shared<RotatingFileSink>(std::move(file));
  // Both sinks receive every line.
  auto logger = std::make_shared<spdlog::logger>("plixta", spdlog::sinks_init_list{stdout_sink, file_sink});
  // "%v" keeps the text unchanged, trace level lets spdlog filter nothing, and flush_on(trace)
  // flushes after every line.
  logger->set_pattern("%v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  // A second call fails here, and its new logger is not installed.
  if (!detail::install(std::move(logger))) return fail("Failed to start logging: a logger is already installed");
  return {};
}

void write_page_line(int level, std::string_view message) {
  // Page lines are logged under the target "ui".
  write(page_level(level), "ui", clean_page_line(message));
}

}  // namespace plixta::log
