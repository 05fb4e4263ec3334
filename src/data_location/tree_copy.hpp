#pragma once
// Copying a data location into an empty folder while reporting progress and
// hashing every file as it is read, then checking the copy: names and sizes
// of the whole tree, the SHA-256 of the two board indexes read afresh on both
// sides, and the SHA-256 of every other copied file against the digest taken
// while copying. Files are streamed through one 1 MiB buffer; no file is held
// whole in memory.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::data_location {

// The payload of `data-move-progress`.
struct DataMoveProgress {
  std::string phase;  // preparing, copying, verifying, cleanup, complete, cancelled, error
  std::uint8_t progress = 0;
  std::optional<std::string> current_file;
  std::uint64_t total_bytes = 0;
  std::uint64_t transferred_bytes = 0;
  std::optional<std::string> error;
};
json::Value to_json(const DataMoveProgress& progress);
using ProgressSink = std::function<void(const DataMoveProgress&)>;

// Paths relative to the top of the tree ("migration_state.json",
// "logs"), left out of the copy, the comparison and the clean-up.
using LeftOut = std::set<std::string>;

// Why a copy stopped: the user cancelled it, or a step failed.
struct CopyFailure {
  enum class Kind { Cancelled, Failed };
  Kind kind = Kind::Failed;
  std::string text;
};

inline constexpr std::string_view kCriticalFiles[] = {"boards.json", "local/boards.json"};

class TreeCopy {
 public:
  TreeCopy(std::filesystem::path source, std::filesystem::path target, LeftOut left_out,
           const std::atomic<bool>& cancel, std::uint64_t total, ProgressSink sink);

  std::expected<void, CopyFailure> copy();
  // From here on the progress is "verifying" (95); sends that event at once.
  void start_verifying();
  // Flushes the target's file system to disk.
  Status flush_to_disk();
  // Sends the progress as it stands when no event went out for 100 ms; a
  // ticker thread calls it, so the page hears from a move whose disk stalls.
  void tick();

  enum class Verdict { Same, Differs, CriticalDiffers };
  // An error text when a file could not be hashed.
  Result<Verdict> verify();

  std::uint64_t copied_bytes() const;
  // The entries the copy made directly in the target, in the order made.
  const std::vector<std::string>& created_entries() const { return created_; }

 private:
  std::expected<void, CopyFailure> copy_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                                               const std::string& relative);
  std::expected<void, CopyFailure> copy_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                             const std::string& name, const std::string& relative);
  void report_copy_progress(std::uint64_t file_copied, std::uint64_t file_length);
  // Under progress_mutex_: sends the progress when due (or now when `force`).
  void send_locked(bool force);

  std::filesystem::path source_, target_;
  LeftOut left_out_;
  const std::atomic<bool>& cancel_;
  std::uint64_t total_;
  ProgressSink sink_;
  mutable std::mutex progress_mutex_;  // guards the progress and orders the events
  std::uint64_t copied_ = 0;
  std::uint64_t file_copied_ = 0;
  bool verifying_ = false;
  std::string current_file_;
  std::chrono::steady_clock::time_point last_event_;
  std::vector<char> buffer_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> on_walk_;
  std::unordered_map<std::string, std::array<unsigned char, 32>> digests_;
  std::vector<std::string> created_;
};

// Calls `tick` of a copy every 50 ms from its own thread while it lives.
class ProgressTicker {
 public:
  explicit ProgressTicker(TreeCopy& copy);
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Same names (valid Unicode only) and sizes throughout, folders compared
// recursively, links followed; the left-out paths are ignored on both sides.
bool verify_directory_copy(const std::filesystem::path& source, const std::filesystem::path& copy,
                           const LeftOut& left_out = {});
// True, false (a critical file missing or different), or a hashing error.
Result<bool> verify_critical_checksums(const std::filesystem::path& source, const std::filesystem::path& copy);
// 64 lower-case hexadecimal digits.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// Removes the named entries of `target` (links removed, not followed); the
// folder itself and anything else in it stay. Logs "Cleaned up partial copy at {}".
Status remove_created_entries(const std::filesystem::path& target, const std::vector<std::string>& names);
// What a copy of `source` would have made directly in a folder: its entries
// that are not left out.
std::vector<std::string> entries_a_copy_makes(const std::filesystem::path& source, const LeftOut& left_out);

}  // namespace plixta::data_location
