/*
 * Keeps one log file open for appending and counts its bytes in `size_`. When a write would push
 * it past `max_bytes`, the file is closed and the dated files are pruned. The active file is then
 * renamed to a dated name and reopened fresh. `open` creates the folder, opens the file, rotates
 * it at once if it is already too large, then prunes. Every write is flushed immediately.
 */
#include "logging/rotating_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

namespace plixta::log {

namespace fs = std::filesystem;

RotatingLogFile::RotatingLogFile(fs::path folder, std::string stem, RotationPolicy policy)
    : folder_(std::move(folder)), stem_(std::move(stem)), policy_(std::move(policy)) {
  // The active path is fixed at construction as "{stem}.log", inside the folder.
  active_ = folder_ / (stem_ + ".log");
}

RotatingLogFile::~RotatingLogFile() {
  if (file_) std::fclose(file_);
}

std::string RotatingLogFile::dated_name(std::string_view stem, std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // Every field is zero-padded, so sorting the names as text orders them by time.
  return fmt::format("{}_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", stem, utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

Result<std::unique_ptr<RotatingLogFile>> RotatingLogFile::open(const fs::path& folder, std::string stem,
                                                               RotationPolicy policy) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(fmt::format("Failed to create log folder {}: {}", folder.string(), ec.message()));
  // The constructor is private, so the object is made with new rather than make_unique.
  std::unique_ptr<RotatingLogFile> log(new RotatingLogFile(folder, std::move(stem), std::move(policy)));
  PLIXTA_CHECK(log->open_active());
  // An existing file at or past the limit is rotated before anything is appended to it.
  if (log->size_ >= log->policy_.max_bytes) PLIXTA_CHECK(log->rotate());
  log->prune(log->policy_.keep);
  return log;
}

Status RotatingLogFile::open_active() {
  // "ab" appends and creates the file when it is missing.
  file_ = std::fopen(active_.c_str(), "ab");
  if (!file_) {
    return fail(fmt::format("Failed to open log file {}: {}", active_.string(), std::strerror(errno)));
  }
  std::error_code ec;
  const auto existing = fs::file_size(active_, ec);
  // When the size cannot be read it counts as 0, so the next write does not rotate.
  size_ = ec ? 0 : existing;
  return {};
}

// Deletes the oldest dated files until at most `remaining` are left. The dated
// names sort by their time text because every field is zero-padded.
void RotatingLogFile::prune(std::size_t remaining) {
  const std::string prefix = stem_ + "_";
  std::vector<std::string> dated;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Requires at least one character between "{stem}_" and ".log", and skips the active file.
    if (name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".log") &&
        name != active_.filename().string()) {
      dated.push_back(name);
    }
  }
  std::sort(dated.begin(), dated.end());
  // Written as `i + remaining` to avoid unsigned underflow; with 5 dated files and `remaining` 2,
  // indices 0 to 2 are removed.
  for (std::size_t i = 0; i + remaining < dated.size(); ++i) {
    fs::remove(folder_ / dated[i], ec);
  }
}

Status RotatingLogFile::rotate() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Pruning to one below `keep` leaves room for the file renamed next; with keep 3, two remain and
  // the rename makes the third. With keep 0, all dated files go.
  prune(policy_.keep > 0 ? policy_.keep - 1 : 0);
  const fs::path dated = folder_ / dated_name(stem_, policy_.now());
  std::error_code ec;
  // A second rotation within the same second would collide; the older file becomes ".bak", which
  // no longer ends in ".log", so prune ignores it.
  if (fs::exists(dated, ec)) {
    fs::path backup = dated;
    backup += ".bak";
    fs::rename(dated, backup, ec);
  }
  // Rename errors are not checked; open_active reopens `active_` and re-reads its size either way.
  fs::rename(active_, dated, ec);
  // A failed rename keeps appending to the old file rather than losing lines.
  return open_active();
}

Status RotatingLogFile::write(std::string_view bytes) {
  // The `size_ > 0` test lets a line larger than the limit go into an empty file. With a 100-byte
  // limit and 90 bytes written, a 20-byte line rotates first.
  if (size_ > 0 && size_ + bytes.size() > policy_.max_bytes) PLIXTA_CHECK(rotate());
  // `file_` is null here when reopening inside rotate failed.
  if (!file_) return fail("Failed to write log file: not open");
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_);
  // Only the bytes actually written are counted, so `size_` tracks the file even on a short write.
  size_ += written;
  std::fflush(file_);  // a crash must not lose the lines before it
  if (written != bytes.size()) return fail(fmt::format("Failed to write log file: {}", std::strerror(errno)));
  return {};
}

void RotatingLogFile::flush() {
  if (file_) std::fflush(file_);
}

}  // namespace plixta::log
