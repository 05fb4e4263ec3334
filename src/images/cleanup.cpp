/*
 * Finds every image name that a board refers to, then moves unreferenced image files out of the
 * images folder into `quarantine/` and deletes files that have sat in quarantine for more than 30
 * days. References come from the board index, each listed board file and the set-aside
 * `board-….json.corrupt-…` copies. A failure to read the index or any listed board aborts the run
 * before any file moves, while problems with set-aside copies only log a warning. Runs are
 * serialized by one process-wide FairLock, so concurrent callers run one after another in the
 * order they asked.
 */
#include "images/cleanup.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "images/file_io.hpp"
#include "images/image_files.hpp"
#include "textutil/text.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "storage/board_files.hpp"
#include "storage/board_index.hpp"
#include "storage/file_access.hpp"

namespace plixta::images {
namespace fs = std::filesystem;
namespace {

// The recency cutoff is gc_start minus this margin: with gc_start 1000 the cutoff is 940, so a
// file modified at 950 stays where it is.
constexpr std::uint64_t kRecentMarginSeconds = 60;
// The loop counts entries before checking them, so exactly 50000 entries are looked at and the
// loop stops on the 50001st.
constexpr std::size_t kMaxEntriesExamined = 50000;
// 30 days, which is 2,592,000 seconds.
constexpr std::int64_t kQuarantineSeconds = 30 * 24 * 60 * 60;
// Per board, only the last five set-aside files in filename order are scanned; any older ones are
// skipped with a warning.
constexpr std::size_t kSetAsideScannedPerBoard = 5;
// 128 MiB; a set-aside file above this size is refused after a stat and is never read into memory.
constexpr std::uint64_t kMaxSetAsideBytes = 134217728;
constexpr double kBytesPerMb = 1048576.0;

// A lock that serves waiters in arrival order.
class FairLock {
 public:
  // Each caller takes the next ticket while holding the mutex and sleeps until `serving_` reaches
  // it, which gives first-come, first-served order.
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_++;
    cv_.wait(guard, [&] { return serving_ == ticket; });
  }
  // notify_all rather than notify_one, because only the waiter whose ticket matches may proceed
  // and any of them could be the one woken.
  void unlock() {
    std::lock_guard guard(mutex_);
    ++serving_;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  // `next_` is the next ticket to hand out and `serving_` is the ticket now allowed in; the lock
  // is free when the two are equal.
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
};

// A function-local static, so every cleanup_orphan_images call in the process shares this one
// lock.
FairLock& cleanup_lock() {
  static FairLock lock;
  return lock;
}

// '/' and '.' count as token characters, so a value like "sub/a.png" stays one token and reaches
// has_image_extension whole.
bool token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_';
}

// Compares the extension after the last dot, ignoring case: "a.PNG" matches, while ".png" (dot
// first), "a." (nothing after the dot) and "a" (no dot) do not.
bool has_image_extension(std::string_view token) {
  const std::size_t dot = token.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == token.size()) return false;
  // A dot that is the token's first character does not count, but a later one does.
  const std::string ext = text::ascii_lower(token.substr(dot + 1));
  return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "bmp" || ext == "svg" ||
         ext == "webp";
}

// Set-aside board files are damaged JSON, so they are read as plain tokens.
void scan_tokens(std::string_view text, ReferenceSet& refs) {
  // Each pass skips non-token characters and then takes the following run of token characters. For
  // `"src":"x.webp",` this yields "src" and "x.webp", and only "x.webp" is added. When only
  // separators remain, the token is empty and the loop ends.
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !token_char(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && token_char(text[i])) ++i;
    const std::string_view token = text.substr(start, i - start);
    if (!token.empty() && has_image_extension(token)) image_refs::add_image_ref(refs, token);
  }
}

// Any failure here (stat, size, read, or invalid UTF-8) adds nothing from this file; the caller
// only logs it.
Status scan_set_aside_file(const fs::path& path, ReferenceSet& refs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return fail("Failed to read quarantined board file: " + std::error_code(errno, std::system_category()).message());
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxSetAsideBytes) {
    return fail(fmt::format(
        "quarantined board file is {:.1f} MB, above the 128 MB this app will load. The most likely cause is corruption.",
        double(st.st_size) / kBytesPerMb));
  }
  std::error_code ec;
  const std::string contents = read_whole_file(path, ec);
  if (ec) return fail("Failed to read quarantined board file: " + ec.message());
  if (!text::is_valid_utf8(contents)) return fail("Failed to read quarantined board file: stream did not contain valid UTF-8");
  scan_tokens(contents, refs);
  return {};
}

// Names look like "board-<id>.json.corrupt-<suffix>", and the id lies between the 6-character
// prefix and the marker. For "board-abc.json.corrupt-7" the marker is at 9, giving id "abc". A
// marker at 6 would mean an empty id, so that name is skipped. lstat is used so symlinks fail the
// regular-file test. If the folder cannot be opened, or iteration fails, the scan ends without an
// error.
void scan_set_aside_files(const fs::path& boards_dir, ReferenceSet& refs) {
  std::error_code ec;
  fs::directory_iterator it(boards_dir, ec);
  if (ec) return;
  std::map<std::string, std::vector<fs::path>> by_board;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = text::utf8_lossy(it->path().filename().string());
    if (!name.starts_with("board-")) continue;
    const std::size_t marker = name.find(".json.corrupt-", 6);
    if (marker == std::string::npos || marker == 6) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) {
      log::warn("images", "Could not stat {} while scanning for image references: {}", name,
                std::error_code(errno, std::system_category()).message());
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      log::warn("images", "Skipping {} while scanning for image references: it is not a regular file (#3285)", name);
      continue;
    }
    by_board[name.substr(6, marker - 6)].push_back(it->path());
  }
  for (auto& [board_id, paths] : by_board) {
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    if (paths.size() > kSetAsideScannedPerBoard) {
      log::warn("images",
                "Board {} has {} quarantined board file(s); scanning the newest {} for image references and skipping "
                "{} older one(s). Images referenced ONLY by those are not protected from the cleanup -- see "
                "MAX_QUARANTINED_FILES_SCANNED_PER_BOARD (#3285)",
                board_id, paths.size(), kSetAsideScannedPerBoard, paths.size() - kSetAsideScannedPerBoard);
    }
    // With 7 files, first is 2, so k runs from 6 down to 2 and the two files that sort lowest are
    // never read.
    const std::size_t first = paths.size() > kSetAsideScannedPerBoard ? paths.size() - kSetAsideScannedPerBoard : 0;
    for (std::size_t k = paths.size(); k-- > first;) {
      if (auto status = scan_set_aside_file(paths[k], refs); !status) {
        log::warn("images",
                  "Could not scan the quarantined board file {} for image references, so images only it refers to "
                  "may be quarantined by the cleanup (#3285): {}",
                  paths[k].filename().string(), status.error());
      }
    }
  }
}

// The conversion replaces "X.jpg" by "X.webp" while elements may still name
// "X.jpg" (load_image serves it from the new file), so a referenced name
// protects its WebP sibling too.
bool is_referenced(const ReferenceSet& refs, const std::string& name) {
  // A ".webp" name that is not referenced directly is still kept when some referenced "stem.ext"
  // original maps to it through derive_webp_sibling_name. For example, "X.webp" is kept when
  // "X.jpg" is referenced and its sibling name is "X.webp".
  if (refs.contains(name)) return true;
  if (!name.ends_with(".webp")) return false;
  const std::string stem = name.substr(0, name.size() - 5);
  for (std::string_view ext : {".jpg", ".png", ".jpeg", ".gif", ".bmp"}) {
    const std::string original = stem + std::string(ext);
    const auto sibling = derive_webp_sibling_name(original);
    if (sibling && *sibling == name && refs.contains(original)) return true;
  }
  return false;
}

// Whole seconds only; nullopt when stat fails, and the purge loop then leaves that entry alone.
std::optional<std::int64_t> modified_seconds(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// An absent boards.json yields an empty set rather than an error. Set-aside copies are scanned
// after all listed boards have been read.
Result<ReferenceSet> scan_image_references(const fs::path& data_dir, const fs::path& boards_dir) {
  ReferenceSet refs;
  const fs::path index = data_dir / "boards.json";
  struct stat st {};
  if (::stat(index.c_str(), &st) != 0) return refs;
  // The same capped read as every other reader of the index; its texts
  // ("Failed to read boards.json: …", "boards.json is … MB, above …") follow
  // "Cleanup aborted: " in lower case.
  auto index_text = storage::read_file_capped(index, "boards.json");
  if (!index_text) {
    std::string cause = index_text.error.message;
    // Lowers the first letter so that, for example, "Failed to read boards.json: …" becomes
    // "Cleanup aborted: failed to read boards.json: …".
    if (!cause.empty()) cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
    return fail("Cleanup aborted: " + cause);
  }
  auto list = storage::read_board_list(*index_text.value);
  if (!list) return fail("Cleanup aborted: failed to parse boards.json: " + list.error());
  // The first listed board that cannot be located, read or parsed fails the whole scan.
  for (const auto& board : list->boards) {
    auto path = storage::board_file_path(boards_dir, board.id);
    if (!path) return fail(fmt::format("Cleanup aborted: failed to read board {}: {}", board.id, path.error()));
    auto file = storage::read_file_capped(*path, "board file");
    if (!file) return fail(fmt::format("Cleanup aborted: failed to read board {}: {}", board.id, file.error.message));
    PLIXTA_CHECK(image_refs::collect_image_refs_from_json(*file.value, board.id, refs));
  }
  scan_set_aside_files(boards_dir, refs);
  return refs;
}

json::Value to_json(const CleanupResult& r) {
  json::Array files;
  for (const auto& f : r.quarantined_files) files.emplace_back(f);
  json::Object o;
  o.push_back("quarantined_count", r.quarantined_count);
  o.push_back("quarantined_files", std::move(files));
  o.push_back("bytes_freed", r.bytes_freed);
  o.push_back("expired_deleted", r.expired_deleted);
  return o;
}

// Order matters: references are collected under the lock before the quarantine folder exists or
// any file moves, so a failed scan leaves the images folder untouched.
Result<CleanupResult> cleanup_orphan_images(const CleanupFolders& folders, std::uint64_t gc_start) {
  std::lock_guard guard(cleanup_lock());
  PLIXTA_TRY(const ReferenceSet refs, scan_image_references(folders.data_dir, folders.boards_dir));
  const fs::path quarantine = folders.data_dir / "quarantine";
  std::error_code ec;
  fs::create_directories(quarantine, ec);
  if (ec) return fail("Failed to create quarantine directory: " + ec.message());

  // Subtraction is guarded against unsigned underflow; a gc_start below 60 gives cutoff 0.
  const std::int64_t cutoff = gc_start < kRecentMarginSeconds ? 0 : static_cast<std::int64_t>(gc_start - kRecentMarginSeconds);
  CleanupResult result;
  struct stat dir_st {};
  // A missing images folder skips the move phase, but expired quarantine files are still purged.
  if (::stat(folders.images_dir.c_str(), &dir_st) == 0) {
    fs::directory_iterator it(folders.images_dir, ec);
    if (ec) return fail("Failed to read images directory: " + ec.message());
    std::size_t examined = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (examined++ == kMaxEntriesExamined) {
        log::warn("images", "Cleanup iteration limit reached at {} files", kMaxEntriesExamined);
        break;
      }
      if (ec) {
        log::warn("images", "Failed to read directory entry: {}", ec.message());
        break;
      }
      const fs::path path = it->path();
      struct stat st {};
      // stat follows symlinks, so a link to a regular file counts as a regular file; directories
      // and dangling links are skipped.
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::string name = path.filename().string();
      if (!text::is_valid_utf8(name)) continue;
      if (is_referenced(refs, name)) continue;
      if (!security::validate_image_path(name)) continue;
      // A negative mtime (before 1970) is never treated as recent.
      if (st.st_mtim.tv_sec >= 0 && st.st_mtim.tv_sec >= cutoff) {
        log::debug("images", "Skipping recently modified file: {}", name);
        continue;
      }
      const fs::path target = quarantine / name;
      if (::rename(path.c_str(), target.c_str()) != 0) {
        log::warn("images", "Failed to quarantine image {}: {}", name, std::error_code(errno, std::system_category()).message());
        continue;
      }
      // Its 30 days in quarantine count from the move, not from its last edit:
      // an old orphan must not be deleted in the same run that moved it.
      ::utime(target.c_str(), nullptr);
      result.quarantined_files.push_back(name);
      result.bytes_freed += static_cast<std::uint64_t>(st.st_size);
    }
    // The count equals the number of successful moves, not the number of entries examined.
    result.quarantined_count = result.quarantined_files.size();
  }

  // Expiry uses the current clock, not gc_start. Because the move resets mtime, a file moved in
  // this run is about 30 days short of expiry and survives.
  const std::int64_t expiry = now_seconds() - kQuarantineSeconds;
  fs::directory_iterator q(quarantine, ec);
  if (!ec) {
    for (; q != fs::directory_iterator(); q.increment(ec)) {
      if (ec) break;
      const auto modified = modified_seconds(q->path());
      if (!modified || *modified >= expiry) continue;
      std::error_code remove_ec;
      // Directories in quarantine are left alone, and only removals that actually succeed are
      // counted.
      if (!fs::is_directory(q->path(), remove_ec) && fs::remove(q->path(), remove_ec)) ++result.expired_deleted;
    }
  }

  if (result.quarantined_count > 0) {
    log::info("images", "Image cleanup complete: quarantined {} files ({:.2f} MB), purged {} expired from quarantine",
              result.quarantined_count, double(result.bytes_freed) / kBytesPerMb, result.expired_deleted);
  } else {
    log::info("images", "Image cleanup complete: no orphan images found");
  }
  return result;
}

}  // namespace plixta::images
