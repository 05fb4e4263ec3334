/*
 * Moves one user's boards from a source data folder to a destination under the board-index lock,
 * and supplies the rename-or-copy moves the other data-folder code uses. transfer_locked reads
 * both boards.json indexes, sorts the source entries into moving and staying, moves the board
 * files, then hands the pictures to transfer_board_images, recording each step in an Undo. The
 * destination index is written before the source index; an IndexBackup lets a failed source write
 * put the destination back before the Undo reverses the files. move_path tries a rename and falls
 * back to move_by_copy, which copies through a temporary file and compares digests before removing
 * the source.
 */
#include "data_folders/board_transfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "data_location/path_checks.hpp"
#include "data_folders/move_testing.hpp"
#include "data_location/tree_copy.hpp"
#include "files/atomic_write.hpp"
#include "image_refs/image_refs.hpp"
#include "logging/log.hpp"
#include "runtime/named_locks.hpp"
#include "security/validators.hpp"
#include "storage/file_access.hpp"
#include "textutil/text.hpp"

namespace plixta::data_folders {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "user_data";

// Set by testing::fail_renames; while it holds an errno, move_path skips the real rename and
// behaves as if the rename had failed with it, which forces the copy path.
std::optional<int>& injected_rename_error() {
  static std::optional<int> error;
  return error;
}

// For id "x1" this gives "board-x1.json"; the scan of the destination boards folder strips the
// same 6-byte prefix and 5-byte suffix.
std::string board_file_name(std::string_view id) { return fmt::format("board-{}.json", id); }

// Null both when the key is absent and when its value is not a string, so callers test a single
// pointer.
const std::string* string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m ? m->if_string() : nullptr;
}

// What a transfer has done so far, so that a failure can put it all back.
class Undo {
 public:
  // Called only after a move has succeeded, so run reverses only moves that actually happened.
  void moved(fs::path from, fs::path to) { moved_.emplace_back(std::move(from), std::move(to)); }
  void copied(fs::path to) { copied_.push_back(std::move(to)); }
  // Removes the copies newest first, then moves each moved file back newest first. Each failure is
  // logged and the remaining steps still run; clearing both lists makes a second run do nothing.
  void run() {
    for (auto it = copied_.rbegin(); it != copied_.rend(); ++it) {
      std::error_code ec;
      fs::remove(*it, ec);
      if (ec) log::error(kTarget, "Could not remove {} while undoing a board transfer: {}", it->string(), ec.message());
    }
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
      if (auto back = move_path(it->second, it->first); !back)
        log::error(kTarget, "Could not put {} back while undoing a board transfer: {}", it->first.string(), back.error());
    }
    moved_.clear();
    copied_.clear();
  }

 private:
  // Pairs of (original place, new place).
  std::vector<std::pair<fs::path, fs::path>> moved_;
  std::vector<fs::path> copied_;
};

// conflicts are later added to the outcome's files_skipped_conflicts.
struct ImageCounts {
  std::uint64_t moved = 0, copied = 0, conflicts = 0;
};

// Walks the source images folder once and decides for each file. Files not used by a moving board
// are skipped unless no board stays; names the destination already has are counted as conflicts;
// files no staying board is known to use are moved; the rest are copied so that both sides keep
// them. A missing source folder gives all-zero counts.
Result<ImageCounts> transfer_board_images(const fs::path& from, const fs::path& to, const image_refs::ReferenceSet& moving,
                                          const image_refs::ReferenceSet& staying, bool staying_scan_complete,
                                          bool nobody_stays, Undo& undo) {
  ImageCounts counts;
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return counts;
  fs::directory_iterator it(from, ec);
  if (ec) return fail(fmt::format("Failed to read images directory: {}", ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(fmt::format("Failed to read image entry: {}", ec.message()));
    std::error_code kind;
    const auto status = it->symlink_status(kind);
    // symlink_status judges a link as itself rather than its target, so only real subdirectories
    // are skipped here, along with entries whose type cannot be read.
    if (kind || fs::is_directory(status)) continue;
    const std::string name = it->path().filename().string();
    if (!text::is_valid_utf8(name)) {
      log::warn(kTarget, "Skipped image with a non-UTF-8 name during transfer");
      continue;
    }
    // When no board stays, no remaining board can need any picture, so every picture goes along,
    // referenced or not.
    if (!nobody_stays && !moving.contains(name)) continue;
    PLIXTA_TRY(fs::path source, security::ensure_within_directory(from, from / name));
    PLIXTA_TRY(fs::path target, security::ensure_within_directory(to, to / name));
    if (data_location::entry_exists(target)) {
      log::info(kTarget, "Skipped image '{}' - already exists in the destination", name);
      ++counts.conflicts;
      continue;
    }
    // A move is allowed only when every staying board was scanned and none of them uses the name.
    // Example: a.png used by both a moving and a staying board is copied, while b.png used only by
    // the moving board is moved.
    if (staying_scan_complete && !staying.contains(name)) {
      PLIXTA_CHECK(move_path(source, target));
      undo.moved(source, target);
      ++counts.moved;
      continue;
    }
    std::error_code copy_ec;
    // copy_options::none makes the copy fail rather than overwrite if the target appeared after
    // the existence check.
    fs::copy_file(source, target, fs::copy_options::none, copy_ec);
    if (copy_ec) {
      std::error_code ignored;
      // A partial copy is removed here because undo only learns of a target once its copy has
      // succeeded.
      fs::remove(target, ignored);
      return fail(fmt::format("Failed to copy image: {}", copy_ec.message()));
    }
    undo.copied(target);
    ++counts.copied;
  }
  return counts;
}

// The destination index as it was, to be put back if the source's write fails.
struct IndexBackup {
  fs::path path;
  std::optional<std::string> bytes;  // none: there was no file
  // With no saved bytes the destination index did not exist before, so restoring means removing
  // it; otherwise the exact old bytes are written back atomically.
  Status restore() const {
    if (!bytes) {
      std::error_code ec;
      fs::remove(path, ec);
      if (ec) return fail(ec.message());
      return {};
    }
    auto written = files::atomic_write(path, *bytes);
    if (!written) return fail(written.error());
    return {};
  }
};

// Runs inside the board-index lock. A missing source index means no work and gives an all-zero
// outcome. Each step that changes files after the first board file moves is recorded, so any later
// failure can be rolled back through undone.
Result<BoardTransferOutcome> transfer_locked(const fs::path& source, const fs::path& destination, std::string_view user_id) {
  BoardTransferOutcome outcome;
  const fs::path source_index = source / "boards.json", destination_index = destination / "boards.json";
  if (!data_location::entry_exists(source_index)) return outcome;
  PLIXTA_TRY(json::Value source_doc, storage::read_json_value_file(source_index));
  json::Value* source_boards_value = source_doc.is_object() ? source_doc.if_object()->find("boards") : nullptr;
  if (!source_boards_value || !source_boards_value->is_array()) return fail("Source boards.json missing boards array");
  // The array is moved out of source_doc; its "boards" member is replaced wholesale with the
  // staying list just before the source index is written.
  json::Array source_boards = std::move(*source_boards_value->if_array());

  IndexBackup backup{destination_index, std::nullopt};
  json::Value destination_doc;
  if (data_location::entry_exists(destination_index)) {
    PLIXTA_TRY(destination_doc, storage::read_json_value_file(destination_index));
    const json::Value* boards = destination_doc.find("boards");
    if (!destination_doc.is_object() || !boards || !boards->is_array())
      return fail("Destination boards.json missing boards array");
    // Raw bytes are kept rather than the parsed value, so a restore puts back exactly what was on
    // disk.
    auto raw = storage::read_file_capped(destination_index, "boards.json");
    if (!raw) return fail(raw.error.message);
    backup.bytes = std::move(*raw.value);
  } else {
    // Without a destination index, a fresh one gets an empty boards list and the source's version,
    // or "0.2.0" when the source has none.
    json::Object fresh;
    fresh.push_back("boards", json::Array{});
    const json::Value* version = source_doc.find("version");
    fresh.push_back("version", version ? *version : json::Value("0.2.0"));
    destination_doc = std::move(fresh);
  }

  // Board ids the destination already has, listed or as a board file.
  std::set<std::string> taken;
  for (const auto& entry : *destination_doc.find("boards")->if_array()) {
    if (const std::string* id = entry.is_object() ? string_member(entry, "id") : nullptr) taken.insert(*id);
  }
  std::error_code ec;
  // Board files count as taken even when unlisted, and an unreadable folder ends the loop quietly.
  // Example: "board-x1.json" is 13 bytes, and substr(6, 13 - 11) gives "x1".
  for (fs::directory_iterator it(destination / "boards", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (text::is_valid_utf8(name) && name.starts_with("board-") && name.ends_with(".json") && name.size() >= 11)
      taken.insert(name.substr(6, name.size() - 11));
  }

  const fs::path source_boards_dir = source / "boards";
  image_refs::ReferenceSet moving_refs;
  json::Array move, stay;
  // Each source entry ends up in exactly one of move or stay, and each list keeps the source
  // order.
  for (auto& entry : source_boards) {
    const json::Object* object = entry.if_object();
    if (!object || object->empty()) {
      log::warn(kTarget, "Left a board with a missing or unsafe id in place during transfer");
      stay.push_back(std::move(entry));
      continue;
    }
    // An entry without a userId string counts as this user's own; only an explicit other owner
    // keeps it here.
    if (const std::string* owner = string_member(entry, "userId"); owner && *owner != user_id) {
      stay.push_back(std::move(entry));  // another account's board
      continue;
    }
    const std::string* id = string_member(entry, "id");
    if (!id || !security::validate_id(*id, "board")) {
      log::warn(kTarget, "Left a board with a missing or unsafe id in place during transfer");
      stay.push_back(std::move(entry));
      continue;
    }
    if (taken.contains(*id)) {
      log::info(kTarget, "Left board {} in place - the destination already lists that id", *id);
      ++outcome.boards_skipped_conflicts;
      stay.push_back(std::move(entry));
      continue;
    }
    // A board whose pictures cannot be told would arrive without them: it stays.
    if (data_location::is_regular_file(source_boards_dir / board_file_name(*id)) &&
        !image_refs::scan_board_image_refs(source_boards_dir, {*id}, moving_refs)) {
      log::warn(kTarget, "Left board {} in place - its board file could not be scanned for pictures", *id);
      stay.push_back(std::move(entry));
      continue;
    }
    move.push_back(std::move(entry));
  }

  // Nothing to move: neither index nor any file is touched.
  if (move.empty()) {
    outcome.boards_left_behind = stay.size();
    return outcome;
  }
  std::vector<std::string> moving_ids, staying_ids;
  // Every entry in move passed the id check above, so the id is present.
  for (const auto& entry : move) moving_ids.push_back(*string_member(entry, "id"));
  for (const auto& entry : stay) {
    if (const std::string* id = entry.is_object() ? string_member(entry, "id") : nullptr) staying_ids.push_back(*id);
  }

  fs::create_directories(destination / "boards", ec);
  if (ec) return fail(fmt::format("Failed to create destination boards directory: {}", ec.message()));
  fs::create_directories(destination / "images", ec);
  if (ec) return fail(fmt::format("Failed to create destination images directory: {}", ec.message()));

  image_refs::ReferenceSet staying_refs;
  // An incomplete scan turns every wanted picture into a copy rather than a move; see
  // transfer_board_images.
  const bool staying_scan_complete = image_refs::scan_board_image_refs(source_boards_dir, staying_ids, staying_refs);
  const bool nobody_stays = stay.empty();

  Undo undo;
  // Rolls back every recorded step before returning the error.
  auto undone = [&](std::string text) -> Result<BoardTransferOutcome> {
    undo.run();
    return fail(std::move(text));
  };
  for (const auto& id : moving_ids) {
    const std::string name = board_file_name(id);
    // A listed board without a board file moves as an index entry only.
    if (!data_location::is_regular_file(source_boards_dir / name)) continue;
    auto from = security::ensure_within_directory(source_boards_dir, source_boards_dir / name);
    if (!from) return undone(from.error());
    auto to = security::ensure_within_directory(destination / "boards", destination / "boards" / name);
    if (!to) return undone(to.error());
    // The destination's file is kept and counted and the source file stays, yet the entry itself
    // still moves.
    if (data_location::entry_exists(*to)) {
      log::info(kTarget, "Skipped board data file '{}' - already exists in the destination", name);
      ++outcome.files_skipped_conflicts;
      continue;
    }
    if (auto moved = move_path(*from, *to); !moved) return undone(moved.error());
    undo.moved(*from, *to);
  }
  auto images = transfer_board_images(source / "images", destination / "images", moving_refs, staying_refs,
                                      staying_scan_complete, nobody_stays, undo);
  if (!images) return undone(images.error());

  // Stamping the user id also claims entries that had no owner.
  for (auto& entry : move) entry.if_object()->set("userId", json::Value(std::string(user_id)));
  outcome.boards_moved = move.size();
  outcome.boards_left_behind = stay.size();
  outcome.images_moved = images->moved;
  outcome.images_copied = images->copied;
  outcome.files_skipped_conflicts += images->conflicts;

  json::Array& destination_boards = *destination_doc.if_object()->find("boards")->if_array();
  for (auto& entry : move) destination_boards.push_back(std::move(entry));
  // Written before the source index, so at no point is a moving board listed in neither index.
  if (auto written = files::atomic_write(destination_index, storage::to_pretty_json_bytes(destination_doc)); !written)
    return undone(written.error());
  source_doc.if_object()->set("boards", json::Value(std::move(stay)));
  if (auto written = files::atomic_write(source_index, storage::to_pretty_json_bytes(source_doc)); !written) {
    // The boards must not stay listed in both: the destination goes back too.
    if (auto restored = backup.restore(); !restored)
      log::error(kTarget, "Could not restore {} after a failed transfer: {}", destination_index.string(), restored.error());
    // The destination index has been put back first, then the files are reversed.
    return undone(written.error());
  }
  log::info(kTarget, "Transferred {} board(s) for user {} ({} left behind, {} images moved, {} copied)",
            outcome.boards_moved, user_id, outcome.boards_left_behind, outcome.images_moved, outcome.images_copied);
  return outcome;
}

// Together with the process id, keeps the temporary names of concurrent moves apart.
std::atomic<std::uint64_t>& move_counter() {
  static std::atomic<std::uint64_t> n{0};
  return n;
}

// Opens the file read-only and fsyncs it; errno is saved before close so that close cannot
// overwrite the fsync error.
Status flush_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::error_code(errno, std::system_category()).message());
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) return fail(std::error_code(error, std::system_category()).message());
  return {};
}

}  // namespace

// Keys are snake_case, unlike the camelCase used for LocalBoardsInfo.
json::Value to_json(const LocalDataTransfer& t) {
  json::Object o;
  o.push_back("migrated", t.migrated);
  o.push_back("boards_count", t.boards_count);
  o.push_back("images_count", t.images_count);
  o.push_back("destination", t.destination);
  o.push_back("timestamp", t.timestamp);
  o.push_back("boards_skipped_conflicts", t.boards_skipped_conflicts);
  o.push_back("files_skipped_conflicts", t.files_skipped_conflicts);
  return o;
}

// The user id is checked before the lock is taken; the whole transfer then runs inside
// update_record_file for the board index.
Result<BoardTransferOutcome> transfer_boards_between_folders(const fs::path& source, const fs::path& destination,
                                                             std::string_view user_id) {
  PLIXTA_CHECK(security::validate_user_id(user_id));
  return runtime::update_record_file(runtime::RecordFile::BoardIndex,
                                     [&] { return transfer_locked(source, destination, user_id); });
}

// A rename that fails for any reason, such as across file systems, falls back to copying; when
// both fail, the message names both causes.
Status move_path(const fs::path& source, const fs::path& destination) {
  std::error_code rename_ec;
  if (injected_rename_error()) rename_ec = std::error_code(*injected_rename_error(), std::system_category());
  else fs::rename(source, destination, rename_ec);
  if (!rename_ec) return {};
  auto copied = move_by_copy(source, destination);
  if (copied) return {};
  return fail(fmt::format("Failed to move {}: rename: {}, copy: {}", source.string(), rename_ec.message(), copied.error()));
}

// A directory is recreated and its entries are moved recursively, then the emptied source
// directory is removed; a failure midway leaves the entries already moved in the destination. A
// file goes through a sibling named like "a.png.moving.412.7", so a half-written copy never
// carries the final name.
Status move_by_copy(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(source, ec))) {
    fs::create_directories(destination, ec);
    if (ec) return fail(fmt::format("Failed to create directory: {}", ec.message()));
    fs::directory_iterator it(source, ec);
    if (ec) return fail(fmt::format("Failed to read directory: {}", ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return fail(fmt::format("Failed to read entry: {}", ec.message()));
      if (!it->path().has_filename()) return fail("No file name");
      PLIXTA_CHECK(move_by_copy(it->path(), destination / it->path().filename()));
    }
    fs::remove(source, ec);
    if (ec) return fail(fmt::format("Failed to remove source dir: {}", ec.message()));
    return {};
  }
  const std::string final_name =
      destination.has_filename() ? text::utf8_lossy(destination.filename().string()) : std::string("entry");
  const fs::path temp = destination.parent_path() /
                        fmt::format("{}.moving.{}.{}", final_name, ::getpid(), move_counter().fetch_add(1));
  auto drop_temp = [&] {
    std::error_code ignored;
    fs::remove(temp, ignored);
  };
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    drop_temp();
    return fail(fmt::format("Failed to copy file: {}", ec.message()));
  }
  // The source goes only once the copy is on disk and reads back the same.
  auto source_digest = data_location::sha256_file_hex(source);
  auto copy_digest = data_location::sha256_file_hex(temp);
  auto flushed = flush_file(temp);
  // An unreadable source, an unreadable copy, differing digests or a failed flush each drop the
  // temporary file and leave the source in place.
  if (!source_digest || !copy_digest || *source_digest != *copy_digest || !flushed) {
    drop_temp();
    const std::string cause = !source_digest ? source_digest.error()
                              : !copy_digest ? copy_digest.error()
                              : !flushed     ? flushed.error()
                                             : std::string("the copy differs from its source");
    return fail(fmt::format("Failed to copy file: {}", cause));
  }
  fs::rename(temp, destination, ec);
  if (ec) {
    drop_temp();
    return fail(fmt::format("Failed to place copied file: {}", ec.message()));
  }
  // The destination is complete here; only a failed removal leaves the file in both places.
  fs::remove(source, ec);
  if (ec) return fail(fmt::format("Failed to remove source file: {}", ec.message()));
  return {};
}

// A missing source moves nothing and answers 0. The first failed move stops the loop and keeps the
// earlier moves. Example: source holds a and b, destination holds b, so a moves and the answer is
// 1.
Result<std::uint64_t> move_directory_entries(const fs::path& source, const fs::path& destination) {
  if (!data_location::entry_exists(source)) return std::uint64_t{0};
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return fail(fmt::format("Failed to create destination directory: {}", ec.message()));
  fs::directory_iterator it(source, ec);
  if (ec) return fail(fmt::format("Failed to read source directory: {}", ec.message()));
  std::uint64_t left = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(fmt::format("Failed to read directory entry: {}", ec.message()));
    if (!it->path().has_filename()) return fail("Failed to get file name");
    const fs::path target = destination / it->path().filename();
    if (data_location::entry_exists(target)) {
      log::info(kTarget, "Skipped local file '{}' - already exists in cloud data", it->path().filename().string());
      ++left;
      continue;
    }
    PLIXTA_CHECK(move_path(it->path(), target));
  }
  return left;
}

namespace testing {
// Passing nullopt restores real renames.
void fail_renames(std::optional<int> error_number) { injected_rename_error() = error_number; }
}  // namespace testing

}  // namespace plixta::data_folders
