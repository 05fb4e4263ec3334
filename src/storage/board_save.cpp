/*
 * Saves boards, either whole or as element patches, and creates, lists and loads them. Every save
 * runs under the board's lock through update_board_file and keeps the cloud image paths already on
 * disk. It repairs and validates elements, raises the sync version to the newest known one and
 * writes only when the file is not stale. It then refreshes the sync and element caches and the
 * index entry. A patch merges changed and removed elements into a cached or on-disk base and
 * splices in the known texts of unchanged elements. get_board reads under the same lock, writes
 * upgraded to-do elements back to the file and fills the caches.
 */
#include "storage/board_save.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "board_order/order.hpp"
#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "storage/board_caches.hpp"
#include "storage/board_files.hpp"
#include "storage/board_index.hpp"
#include "storage/element_rules.hpp"
#include "storage/file_access.hpp"
#include "sync_state/uuid.hpp"
#include "textutil/text.hpp"
#include "util/time.hpp"
#include "user_data/user_data.hpp"
#include "sync_cache/board_sync_cache.hpp"

namespace plixta::storage {
namespace fs = std::filesystem;
using records::Board;
using records::BoardData;
using records::Element;

namespace {

// Log target of every message in this file except the to-do migration message.
constexpr std::string_view kTarget = "app_lib::storage";

void drop_invalid_colour(std::optional<std::string>& colour) {
  // A colour that fails the hex check is dropped rather than refused, so the save goes on without
  // it.
  if (colour && !security::is_valid_hex_color(*colour)) colour.reset();
}

void drop_invalid_settings_colours(Board& board) {
  if (!board.settings) return;
  auto& s = *board.settings;
  if (s.background_color) {
    drop_invalid_colour(s.background_color->light);
    drop_invalid_colour(s.background_color->dark);
  }
  drop_invalid_colour(s.default_note_color);
  drop_invalid_colour(s.default_todo_color);
}

// In patch mode this counts the merged list, so a patch that takes the board past
// kMaxElementsPerBoard fails as a whole.
Status check_element_count(std::size_t count) {
  if (count > kMaxElementsPerBoard)
    return fail(fmt::format("Board has {} elements, above the maximum of {}", count, kMaxElementsPerBoard));
  return {};
}

// The index entry after a written board file.
Status update_index_entry(const fs::path& data_folder, const Board& written) {
  return update_board_list(data_folder, [&](std::optional<BoardList>& stored) -> Result<bool> {
    // A new index starts at the current schema: written at an older one, it
    // would be migrated at the next start, and that step gives every board a
    // fresh sort key, losing the order the user set meanwhile.
    if (!stored) {
      stored.emplace();
      stored->version = kCurrentIndexVersion;
    }
    BoardList& list = *stored;
    auto entry = std::find_if(list.boards.begin(), list.boards.end(), [&](const Board& b) { return b.id == written.id; });
    if (entry == list.boards.end()) {
      list.boards.push_back(written);
      return true;
    }
    Board next = written;
    // The index keeps its own sort key and pending placement; the board file's values never
    // replace them.
    next.sort_key = entry->sort_key;
    next.placement_pending = entry->placement_pending;
    // An incoming is_template of none keeps the stored value; true is stored as true and false as
    // none, so this path never gives an entry an explicit false.
    if (!written.is_template)
      next.is_template = entry->is_template;
    else
      next.is_template = *written.is_template ? std::optional<bool>(true) : std::nullopt;
    // Comparing the JSON forms skips the write when nothing stored in the entry would change;
    // returning false leaves boards.json untouched.
    if (records::board_to_json_value(next) == records::board_to_json_value(*entry)) return false;
    *entry = std::move(next);
    return true;
  });
}

Result<fs::path> active_data_folder() { return user_data::current_data_dir(); }

// A board file as a generic value whose `elements` member is an array.
Result<json::Value> read_board_file_value(const fs::path& path) {
  auto text = read_file_capped(path, "board file");
  if (!text) return fail(text.error.message);
  auto value = json::parse(*text.value);
  if (!value) return fail(fmt::format("Failed to parse board file: {}", value.error()));
  // A top level that is not an object gives a null `elements` and the same missing-field error.
  const json::Value* elements = value->is_object() ? value->if_object()->find("elements") : nullptr;
  if (!elements) return fail("Board file missing elements field");
  if (!elements->is_array()) return fail("Board elements must be an array");
  return value;
}

}  // namespace

Status validate_board_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return fail("Board name cannot contain null bytes");
  // Checked on the trimmed text, so a name of only whitespace is refused, while the stored name
  // keeps its spaces.
  if (text::trim(name).empty()) return fail(fmt::format("Board name must be at least {} character(s)", 1));
  // size() counts bytes of the text, so the limit of 500 applies to bytes, not characters.
  if (name.size() > 500) return fail(fmt::format("Board name exceeds maximum length of {} characters", 500));
  if (name.find_first_of("<>") != std::string_view::npos) return fail("Board name cannot contain < or > characters");
  return {};
}

bool ensure_board_sync_fields(json::Object& element) {
  bool changed = false;
  // Present fields are never overwritten, whatever their value or type; only absent ones get 1 and
  // false.
  if (!element.contains("syncVersion")) {
    element.push_back("syncVersion", json::Value(1));
    changed = true;
  }
  if (!element.contains("synced")) {
    element.push_back("synced", json::Value(false));
    changed = true;
  }
  return changed;
}

bool migrate_todo_elements(json::Value& elements) {
  json::Array* items = elements.if_array();
  if (!items) return false;
  bool changed = false;
  for (auto& item : *items) {
    json::Object* object = item.if_object();
    if (!object) continue;
    const json::Value* type = object->find("type");
    if (type && type->is_string() && *type->if_string() == "todo" && object->contains("content") &&
        !object->contains("items")) {
      const json::Value* content = object->find("content");
      const json::Value* completed = object->find("completed");
      json::Object todo_item{{"id", ids::new_uuid_v4()},
                             {"text", content->is_string() ? *content->if_string() : std::string()},
                             {"completed", completed && completed->is_bool() ? *completed->if_bool() : false}};
      object->erase("content");
      object->erase("completed");
      object->push_back("items", json::Array{json::Value(std::move(todo_item))});
      log::info("app_lib::migration", "Migrated todo element to items-based format");
      changed = true;
    }
    // Runs for every object element, to-do or not, so any element without sync fields also counts
    // as a change.
    if (ensure_board_sync_fields(*object)) changed = true;
  }
  return changed;
}

Result<std::vector<Element>> read_board_elements_on_disk(const fs::path& boards_folder, std::string_view board_id) {
  PLIXTA_TRY(fs::path path, board_file_path(boards_folder, board_id));
  std::error_code ec;
  // A missing file gives an empty list, so the first save of a new board has no on-disk base; an
  // error from exists also counts as missing.
  if (!fs::exists(path, ec)) return std::vector<Element>{};
  PLIXTA_TRY(json::Value value, read_board_file_value(path));
  json::Value* elements = value.if_object()->find("elements");
  // The upgrade is applied only to the parsed value; unlike get_board, this function does not
  // rewrite the file.
  migrate_todo_elements(*elements);
  auto list = records::read_element_list(*elements);
  if (!list) return fail(fmt::format("Failed to parse board elements: {}", list.error()));
  return list;
}

void keep_on_disk_cloud_src(const Element& on_disk, Element& incoming) {
  const auto* d = on_disk.as<records::ImageFields>();
  auto* i = incoming.as<records::ImageFields>();
  if (!d || !i) return;
  // The on-disk value wins only when it passes is_relative_slash_path and differs from the
  // incoming one; any other on-disk src lets the incoming value stand.
  if (user_data::is_relative_slash_path(d->src) && i->src != d->src) {
    log::warn(kTarget, "save: keeping the on-disk cloud src for element {} (incoming value is stale, #3033)", incoming.id);
    i->src = d->src;
  }
  if (d->thumbnail_src && user_data::is_relative_slash_path(*d->thumbnail_src) && i->thumbnail_src != d->thumbnail_src) {
    log::warn(kTarget, "save: keeping the on-disk cloud thumbnailSrc for element {} (incoming value is stale, #3033)",
              incoming.id);
    i->thumbnail_src = d->thumbnail_src;
  }
}

Result<bool> write_board_data_validated(BoardData data, const fs::path& boards_folder, const fs::path& data_folder,
                                        const std::optional<PatchInfo>& patch, WrittenElements* written,
                                        std::vector<std::string> element_texts) {
  Board& board = data.board;
  PLIXTA_CHECK(security::validate_id(board.id, "board"));
  PLIXTA_CHECK(validate_board_name(board.name));
  drop_invalid_settings_colours(board);

  // In patch mode only the elements whose id is among the changed ids are
  // repaired, checked and marked; their texts are written anew, the others'
  // known texts are spliced in unchanged.
  if (!patch || element_texts.size() != data.elements.size()) element_texts.assign(data.elements.size(), {});
  // A full save repairs, counts, checks and marks every element, repairing before validation so
  // the checks see the repaired element; all texts are empty, so every element is written anew.
  if (!patch) {
    for (auto& e : data.elements) sanitize_element(e);
    PLIXTA_CHECK(check_element_count(data.elements.size()));
    for (const auto& e : data.elements) PLIXTA_CHECK(validate_element(e));
    for (auto& e : data.elements) e.synced = false;
  } else {
    // If the texts did not match the element count they were all cleared above, so every element
    // is written anew even in patch mode; untouched elements are neither repaired nor checked
    // again.
    PLIXTA_CHECK(check_element_count(data.elements.size()));
    // The set holds views into patch->changed_ids, which outlives it.
    std::unordered_set<std::string_view> changed_ids(patch->changed_ids.begin(), patch->changed_ids.end());
    std::vector<std::size_t> touched;
    if (!changed_ids.empty()) {
      for (std::size_t i = 0; i < data.elements.size(); ++i)
        if (changed_ids.contains(data.elements[i].id)) touched.push_back(i);
    }
    for (std::size_t i : touched) {
      sanitize_element(data.elements[i]);
      PLIXTA_CHECK(validate_element(data.elements[i]));
    }
    for (std::size_t i : touched) {
      data.elements[i].synced = false;
      element_texts[i].clear();
    }
  }
  // Every save marks the board unsynced, whether or not any element changed.
  board.synced = false;

  PLIXTA_TRY(fs::path path, board_file_path(boards_folder, board.id));

  // The newest known sync version comes from the version cache together with its file stamp.
  // Without a cache entry it is read from the file, which then seeds the cache, and no stamp is
  // expected.
  std::optional<std::int32_t> known;
  std::optional<files::FileStamp> expected;
  if (auto entry = lookup_board_version(board.id)) {
    known = entry->sync_version;
    expected = entry->stamp;
  } else if (auto on_disk = read_on_disk_sync_version(path)) {
    remember_board_version(board.id, *on_disk);
    known = on_disk;
  }
  // A save never lowers the sync version: for example, incoming 3 with known 5 is written as 5,
  // keeping the user's edits without setting the counter back.
  if (known && board.sync_version < *known) {
    log::debug(kTarget, "save_board: rebasing sync_version {} -> {} (preserving user edits)", board.sync_version, *known);
    board.sync_version = *known;
  }

  std::string bytes = records::write_board_data_json(data, element_texts);
  PLIXTA_TRY(auto outcome, atomic_write_if_not_stale(path, bytes, board.sync_version, expected));
  // A skipped write leaves the file as it was: the cache takes the on-disk version, the board's
  // sync cache is dropped, and the save answers false without touching the index.
  if (!outcome.written) {
    if (auto on_disk = read_on_disk_sync_version(path)) remember_board_version(board.id, *on_disk);
    sync_cache::invalidate_board_sync_cache(board.id);
    return false;
  }
  // After a write the version cache holds the written version and new stamp, so the next save of
  // this board expects this file.
  remember_board_version_and_stamp(board.id, board.sync_version, outcome.stamp);
  // A patch drops only the sync-cache entries of its changed and removed elements; a full save
  // drops the whole board's sync cache and its cached elements.
  if (patch) {
    sync_cache::invalidate_board_sync_cache_elements(board.id, patch->changed_ids, patch->removed_ids);
  } else {
    sync_cache::invalidate_board_sync_cache(board.id);
    forget_cached_board_elements(board.id);
  }
  // Elements and texts are moved out only after the write; data.board stays intact for the index
  // update below.
  if (written) *written = WrittenElements{std::move(data.elements), std::move(element_texts)};
  // A failed index update fails the call even though the board file is already written.
  PLIXTA_CHECK(update_index_entry(data_folder, board));
  return true;
}

namespace {

// Holds the board's lock.
Result<bool> save_board_locked(BoardData data, const fs::path& boards_folder, const fs::path& data_folder) {
  // A failed on-disk read is ignored here: the save goes on without keeping on-disk cloud src
  // values.
  if (auto on_disk = read_board_elements_on_disk(boards_folder, data.board.id)) {
    std::unordered_map<std::string, const Element*> by_id;
    by_id.reserve(on_disk->size());
    for (const auto& e : *on_disk) by_id.insert_or_assign(e.id, &e);  // the later duplicate counts
    for (auto& e : data.elements)
      if (auto it = by_id.find(e.id); it != by_id.end()) keep_on_disk_cloud_src(*it->second, e);
  }
  // No patch info, so every element is repaired, checked and written anew.
  return write_board_data_validated(std::move(data), boards_folder, data_folder, std::nullopt);
}

// Holds the board's lock: the cached or on-disk base, the merge and the write
// are one step, so no patch of the same board lands in between.
Result<bool> save_elements_patch_locked(Board board, std::vector<Element> changed, std::vector<std::string> removed_ids,
                                        std::optional<records::ViewportState> viewport, const fs::path& boards_folder,
                                        const fs::path& data_folder) {
  PatchInfo patch;
  patch.changed_ids.reserve(changed.size());
  // Ids are recorded in the caller's order, duplicates included.
  for (const auto& e : changed) patch.changed_ids.push_back(e.id);
  patch.removed_ids = std::move(removed_ids);
  for (auto& e : changed) sanitize_element(e);

  std::optional<CachedElements> base;
  // A cached base is looked up under the sync version the version cache holds; without one the
  // base comes from disk with no texts, so every element is written anew.
  if (auto entry = lookup_board_version(board.id)) base = take_cached_board_elements(board.id, entry->sync_version);
  if (!base) {
    // Unlike the full save, a failed disk read fails the patch.
    PLIXTA_TRY(auto from_disk, read_board_elements_on_disk(boards_folder, board.id));
    base = CachedElements{0, std::move(from_disk), {}};
  }

  std::unordered_set<std::string> removed(patch.removed_ids.begin(), patch.removed_ids.end());
  std::unordered_map<std::string, std::size_t> changed_at;  // id -> index of the last element with it
  changed_at.reserve(changed.size());
  std::vector<std::string> first_seen;
  // For an id given twice the last element wins, but as a new element it takes the place of its
  // first appearance. For example, changed A1, B, A2 with A and B both new appends A2 and then B.
  for (std::size_t i = 0; i < changed.size(); ++i) {
    auto [it, inserted] = changed_at.insert_or_assign(changed[i].id, i);
    if (inserted) first_seen.push_back(changed[i].id);
  }
  // The merge works on the base list in place (no copy of the unchanged
  // bulk); beside it the known text of each unchanged element (empty for
  // changed and new ones), so the write splices the rest.
  std::vector<Element> merged = std::move(base->elements);
  std::vector<std::string> merged_texts = std::move(base->texts);
  if (merged_texts.size() != merged.size()) merged_texts.assign(merged.size(), {});
  std::size_t kept = 0;
  // One compacting pass: removed elements are skipped and the rest shift down with their texts. A
  // changed element replaces its base element in place, keeping its position, and its text is
  // cleared so it is written anew.
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (!removed.empty() && removed.contains(merged[i].id)) continue;
    if (kept != i) {
      merged[kept] = std::move(merged[i]);
      merged_texts[kept] = std::move(merged_texts[i]);
    }
    Element& e = merged[kept++];
    if (changed_at.empty()) continue;
    auto it = changed_at.find(e.id);
    if (it == changed_at.end()) continue;
    Element incoming = std::move(changed[it->second]);
    // Erasing marks the id as applied, so the append loop adds only ids absent from the base, and
    // a second base element with the same id keeps its old value.
    changed_at.erase(it);
    keep_on_disk_cloud_src(e, incoming);
    e = std::move(incoming);
    merged_texts[kept - 1].clear();
  }
  merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(kept), merged.end());
  merged_texts.erase(merged_texts.begin() + static_cast<std::ptrdiff_t>(kept), merged_texts.end());
  merged.reserve(kept + changed.size());
  // Changed ids not found in the base are appended in first-seen order. An id that is both changed
  // and removed is skipped here and in the loop above, so removal wins.
  for (const auto& id : first_seen) {
    if (removed.contains(id)) continue;
    auto it = changed_at.find(id);
    if (it == changed_at.end()) continue;
    merged.push_back(std::move(changed[it->second]));
    merged_texts.emplace_back();
    changed_at.erase(it);
  }

  std::string board_id = board.id;
  BoardData data{std::move(board), std::move(merged), viewport};
  WrittenElements written_list;
  auto written = write_board_data_validated(std::move(data), boards_folder, data_folder, patch, &written_list,
                                            std::move(merged_texts));
  if (!written) return fail(std::move(written).error());
  // After a skipped write the cached elements are dropped, so the next patch reads its base from
  // disk.
  if (!*written) {
    forget_cached_board_elements(board_id);
    return false;
  }
  // The list as written already carries the unsynced marks of the changed elements.
  auto entry = lookup_board_version(board_id);
  // Without a version to key them under, the written list is not cached.
  if (!entry) {
    forget_cached_board_elements(board_id);
    return true;
  }
  // The written list and its texts become the base of the next patch, keyed by the version just
  // recorded.
  cache_board_elements(board_id, entry->sync_version, std::move(written_list.elements), std::move(written_list.texts));
  return true;
}

}  // namespace

Result<bool> save_board_task(BoardData data, const fs::path& boards_folder, const fs::path& data_folder) {
  PLIXTA_CHECK(security::validate_id(data.board.id, "board"));
  const std::string board_id = data.board.id;
  // The id is validated before the lock is taken, since the lock is looked up by the id.
  return update_board_file(board_id, [&] { return save_board_locked(std::move(data), boards_folder, data_folder); });
}

Result<bool> save_elements_patch_task(Board board, std::vector<Element> changed, std::vector<std::string> removed_ids,
                                      std::optional<records::ViewportState> viewport, const fs::path& boards_folder,
                                      const fs::path& data_folder) {
  PLIXTA_CHECK(security::validate_id(board.id, "board"));
  const std::string board_id = board.id;
  return update_board_file(board_id, [&] {
    return save_elements_patch_locked(std::move(board), std::move(changed), std::move(removed_ids), viewport,
                                      boards_folder, data_folder);
  });
}

Result<bool> save_board_data(BoardData data) {
  PLIXTA_TRY(fs::path boards_folder, boards_dir());
  PLIXTA_TRY(fs::path data_folder, active_data_folder());
  return save_board_task(std::move(data), boards_folder, data_folder);
}

Result<Board> create_board(std::string name, bool is_template) {
  PLIXTA_CHECK(validate_board_name(name));
  auto viewer = user_data::current_user_id();
  // Creations run one at a time from planning to recording, so two boards
  // created at once get distinct keys. Lock order: creation, then the
  // board's own lock, then the index.
  static std::mutex creation_mutex;
  std::lock_guard creation_lock(creation_mutex);
  std::optional<board_order::BoardKeyPlan> plan;
  if (auto folder = active_data_folder()) {
    // If the folder or index cannot be read, no key is planned; the board is still created and
    // sorts last.
    if (auto stored = read_board_list_file(*folder / "boards.json")) {
      std::vector<Board> boards = *stored ? std::move((*stored)->boards) : std::vector<Board>{};
      auto planned = board_order::plan_board_key(board_order::board_order_keys(boards), viewer, std::nullopt, is_template);
      if (planned)
        plan = std::move(*planned);
      else
        log::warn(kTarget, "No sort key for the new board ({}); it will sort last in its folder", planned.error->display());
    }
  }
  Board board;
  board.id = ids::new_uuid_v4();
  board.name = std::move(name);
  board.created_at = time::now_rfc3339();
  board.updated_at = time::now_rfc3339();
  if (is_template) board.is_template = true;
  // The board file and its index entry are written first without a sort key; the planned key is
  // recorded in a second index change.
  PLIXTA_TRY(bool written, save_board_data(BoardData{board, {}, std::nullopt}));
  (void)written;
  if (!plan) return board;

  auto record = [&]() -> Status {
    PLIXTA_TRY(fs::path folder, active_data_folder());
    return update_board_list(
        folder,
        [&](std::optional<BoardList>& stored) -> Result<bool> {
          if (!stored) return fail("boards.json not found");
          BoardList& list = *stored;
          // Keyless siblings get the keys planned for them along with the new board; ids not found
          // in the index are skipped.
          auto items = plan->keyless_siblings;
          items.push_back({board.id, plan->new_key});
          for (const auto& item : items) {
            auto entry =
                std::find_if(list.boards.begin(), list.boards.end(), [&](const Board& b) { return b.id == item.id; });
            if (entry == list.boards.end()) continue;
            entry->sort_key = item.sort_key;
            entry->placement_pending = true;
          }
          board_order::sort_boards_into_order(list.boards, viewer);
          return true;
        },
        "Failed to write boards.json: {}");
  };
  // A failed recording still returns the created board, without a sort key.
  if (auto recorded = record(); !recorded) {
    log::warn(kTarget,
              "Board {} was created without a sort key ({}); it will sort last in its folder until the next reorder or "
              "pull gives it one",
              board.id, recorded.error());
    return board;
  }
  // The returned board now carries the key and pending placement the index holds.
  board.sort_key = plan->new_key;
  board.placement_pending = true;
  return board;
}

Result<std::vector<Board>> list_boards() {
  PLIXTA_TRY(fs::path folder, active_data_folder());
  PLIXTA_TRY(auto list, read_board_list_file(folder / "boards.json"));
  // A missing index lists no boards rather than failing.
  if (!list) return std::vector<Board>{};
  return std::move(list->boards);
}

Result<BoardData> get_board(std::string_view board_id) {
  PLIXTA_TRY(fs::path folder, boards_dir());
  PLIXTA_CHECK(security::validate_id(board_id, "board"));
  PLIXTA_TRY(fs::path path, board_file_path(folder, board_id));
  // Under the board's lock: the read may rewrite the file (old to-do form),
  // and the caches it fills must not describe a file a save has replaced.
  return update_board_file(board_id, [&]() -> Result<BoardData> {
    std::error_code ec;
    // An error from exists is reported as not found.
    if (!fs::exists(path, ec) || ec) return fail(fmt::format("Board not found: {}", board_id));
    PLIXTA_TRY(json::Value value, read_board_file_value(path));
    json::Value* elements = value.if_object()->find("elements");
    if (migrate_todo_elements(*elements)) {
      // The upgraded to-do form is written back as pretty JSON before parsing, so later reads find
      // the new form.
      auto written = files::atomic_write(path, to_pretty_json_bytes(value));
      if (!written) return fail(fmt::format("Failed to save migrated board: {}", written.error()));
      log::info(kTarget, "Migrated todo elements in board {}", board_id);
      // The file has changed, so the board's whole sync cache is dropped.
      sync_cache::invalidate_board_sync_cache(board_id);
    }
    auto data = records::read_board_data_from_value(value);
    if (!data) return fail(fmt::format("Failed to parse board data: {}", data.error()));
    // Filling both caches lets a following patch use this list as its base without reading the
    // file again.
    remember_board_version(board_id, data->board.sync_version);
    cache_board_elements(board_id, data->board.sync_version, data->elements);
    return data;
  });
}

}  // namespace plixta::storage
