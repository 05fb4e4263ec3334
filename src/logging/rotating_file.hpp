#pragma once
// The active log file and its dated older copies. Before a line would take a
// non-empty active file past the size limit, the file is renamed to
// "{name}_{YYYY-MM-DD}_{HH-MM-SS}.log" (UTC) and a fresh one is started; only
// the newest `keep` dated files are kept. Not thread-safe: the logger that owns
// it serialises the writes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::log {

struct RotationPolicy {
  std::uint64_t max_bytes = 5'242'880;
  std::size_t keep = 3;
  // The clock that names dated files; tests set their own.
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
};

class RotatingLogFile {
 public:
  // Creates `folder` when missing and opens "{stem}.log" for appending. An
  // active file already at or past the limit is rotated at once; then the
  // dated files are cut back to the newest `keep`.
  static Result<std::unique_ptr<RotatingLogFile>> open(const std::filesystem::path& folder,
                                                       std::string stem, RotationPolicy policy = {});
  ~RotatingLogFile();
  RotatingLogFile(const RotatingLogFile&) = delete;
  RotatingLogFile& operator=(const RotatingLogFile&) = delete;

  // Appends `bytes` (the caller adds the line break), rotating first when
  // needed, and flushes them.
  Status write(std::string_view bytes);
  void flush();

  const std::filesystem::path& active_path() const { return active_; }
  std::uint64_t size() const { return size_; }

  // "{stem}_2026-12-15_04-51-07.log"
  static std::string dated_name(std::string_view stem, std::chrono::system_clock::time_point when);

 private:
  RotatingLogFile(std::filesystem::path folder, std::string stem, RotationPolicy policy);
  Status open_active();
  Status rotate();
  void prune(std::size_t remaining);

  std::filesystem::path folder_;
  std::string stem_;
  RotationPolicy policy_;
  std::filesystem::path active_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace plixta::log
