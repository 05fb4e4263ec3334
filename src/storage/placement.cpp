/*
 * Moves a board to a new parent and sets sort keys for it and chosen siblings, keeping the board's
 * own file and the boards.json index in step. The public entry points resolve the active folders
 * and the current user, validate their input and call apply_board_placement. That function takes
 * the moved board's file lock and then edits the index inside update_board_list's callback. There
 * the move is fully checked (target exists, no cycle, viewer owns each reordered board) before the
 * board file is rewritten, and the file is rewritten only when the parent really changes.
 */
#include "storage/placement.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "security/validators.hpp"
#include "storage/board_caches.hpp"
#include "storage/board_files.hpp"
#include "storage/board_index.hpp"
#include "storage/file_access.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"

namespace plixta::storage {
namespace fs = std::filesystem;
using board_order::SortKeyItem;
using records::Board;

namespace {

// A missing parent and an empty string both mean the root of the tree.
bool is_root(const std::optional<std::string>& parent) { return !parent || parent->empty(); }

bool same_folder(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // The two root spellings compare equal: nullopt against "" gives true, "x" against either gives
  // false. Only two non-root ids are compared as text.
  if (is_root(a) || is_root(b)) return is_root(a) && is_root(b);
  return *a == *b;
}

// Linear search by id; the pointer is only good until the vector is reordered or resized.
Board* find_board(std::vector<Board>& boards, std::string_view id) {
  auto it = std::find_if(boards.begin(), boards.end(), [&](const Board& b) { return b.id == id; });
  return it == boards.end() ? nullptr : &*it;
}

// Stores a root parent as nullopt so both files use one form, stamps the change time and marks the
// board unsynced.
void set_parent(Board& board, const std::optional<std::string>& parent, const std::string& now) {
  board.parent_id = is_root(parent) ? std::nullopt : parent;
  board.updated_at = now;
  board.synced = false;
}

// Rewrites the board file with its new parent unless another writer replaced
// it between our read and our write; answers the attempts taken.
Result<int> rewrite_board_file(const fs::path& path, const std::string& board_id,
                               const std::optional<std::string>& parent, const std::string& now) {
  // Each pass rereads and re-parses the file, so the new parent lands on the newest contents
  // rather than on an older read.
  for (int attempt = 1;; ++attempt) {
    auto before = files::stamp_of(path);
    auto text = read_file_capped(path, "board file");
    if (!text) return fail(text.error.message);
    auto data = records::read_board_data(*text.value);
    if (!data) return fail(fmt::format("Failed to parse board file: {}", data.error()));
    set_parent(data->board, parent, now);
    std::string bytes = records::write_board_data_json(*data);
    // The stamp is taken again after serialising; only an unchanged stamp lets the write proceed,
    // otherwise the loop starts over from a fresh read.
    if (files::stamp_of(path) == before) {
      auto written = files::atomic_write(path, bytes);
      if (!written) return fail(fmt::format("Failed to write board file: {}", written.error()));
      remember_board_version(board_id, data->board.sync_version);
      return attempt;
    }
    // Attempts 1 and 2 loop again when the stamp moved; a third moved stamp gives up.
    if (attempt > 2)
      return fail(fmt::format("Board file for {} changed while the move was being written; gave up after {} attempts",
                              board_id, attempt));
  }
}

// Answers the data folder first and the boards folder second; callers pass .second then .first to
// match apply_board_placement's parameter order.
Result<std::pair<fs::path, fs::path>> active_folders() {
  PLIXTA_TRY(fs::path data, user_data::current_data_dir());
  PLIXTA_TRY(fs::path boards, boards_dir());
  return std::pair{data, boards};
}

}  // namespace

// Accepts a two-string array [id, key] or an object with id and a key spelled sortKey or sort_key,
// ignoring other members. {"id":"a","sort_key":"m"} gives (a, m); an object carrying both
// spellings fails as a duplicate, since both fill one slot.
Result<SortKeyItem> read_sort_key_item(const json::Value& value) {
  if (const json::Array* a = value.if_array()) {
    if (a->size() < 2) return fail(fmt::format("invalid length {}, expected struct SortKeyItem with 2 elements", a->size()));
    if (a->size() > 2) return fail(fmt::format("invalid length {}, expected fewer elements in array", a->size()));
    if (!(*a)[0].is_string() || !(*a)[1].is_string()) return fail("invalid type: expected a string");
    return SortKeyItem{*(*a)[0].if_string(), *(*a)[1].if_string()};
  }
  const json::Object* o = value.if_object();
  if (!o) return fail(fmt::format("invalid type: {}, expected struct SortKeyItem", json::kind_name(value.kind())));
  const json::Value* id = nullptr;
  const json::Value* key = nullptr;
  for (const auto& [name, v] : *o) {
    if (name == "id") {
      if (id) return fail("duplicate field `id`");
      id = &v;
    } else if (name == "sortKey" || name == "sort_key") {
      if (key) return fail("duplicate field `sortKey`");
      key = &v;
    }
  }
  if (!id) return fail("missing field `id`");
  if (!key) return fail("missing field `sortKey`");
  if (!id->is_string()) return fail(fmt::format("invalid type: {}, expected a string", json::kind_name(id->kind())));
  if (!key->is_string()) return fail(fmt::format("invalid type: {}, expected a string", json::kind_name(key->kind())));
  return SortKeyItem{*id->if_string(), *key->if_string()};
}

Result<int> apply_board_placement(const std::string& board_id, const std::optional<std::string>& parent,
                                  const std::optional<std::vector<SortKeyItem>>& given_items,
                                  const board_order::Viewer& viewer, const fs::path& boards_folder,
                                  const fs::path& data_folder) {
  PLIXTA_CHECK(security::validate_id(board_id, "board"));
  if (parent) {
    PLIXTA_CHECK(security::validate_id(*parent, "parent_board"));
    if (*parent == board_id) return fail("A board cannot be its own parent");
  }
  // The moved board's lock, then the index: its file and its entry change together.
  int attempts = 1;
  // attempts is captured by reference: it stays 1 when the parent is unchanged or the board file
  // does not exist, and otherwise takes the rewrite's pass count.
  return update_board_file(board_id, [&]() -> Result<int> {
    PLIXTA_CHECK(update_board_list(
        data_folder,
        [&](std::optional<BoardList>& stored) -> Result<bool> {
          if (!stored) return fail("boards.json not found");
          BoardList& list = *stored;
          Board* board = find_board(list.boards, board_id);
          if (!board) return fail(fmt::format("Board not found: {}", board_id));
          if (parent) {
            if (!find_board(list.boards, *parent)) return fail(fmt::format("Board not found: {}", *parent));
            // Walks up from the target through parent_id links; reaching the moved board means a
            // move under itself. Moving A into C, where C sits in B and B in A, visits C, B, then
            // A and fails. The met set stops on a loop already in the data, and a missing ancestor
            // ends the walk.
            std::set<std::string> met;
            std::optional<std::string> current = parent;
            while (current && !current->empty()) {
              if (*current == board_id)
                return fail(fmt::format("Board {} cannot be moved into its own sub-board {}", board_id, *parent));
              if (!met.insert(*current).second) break;
              Board* up = find_board(list.boards, *current);
              if (!up) break;
              current = up->parent_id;
            }
          }
          bool same = same_folder(board->parent_id, parent);
          std::vector<SortKeyItem> items;
          bool parent_changes = !same;
          // Without given items, keys are minted only on a folder change; a same-folder call
          // without items changes no sort key.
          if (given_items)
            items = *given_items;
          else if (!same)
            items = board_order::mint_board_sort_key(list.boards, board_id, parent, viewer);

          // Ownership of every item is checked before any write, so a refusal leaves both files
          // untouched. Unknown boards and boards without an owner pass; an owned board needs a
          // viewer equal to its owner.
          for (const auto& item : items) {
            Board* b = find_board(list.boards, item.id);
            if (!b || !b->user_id || b->user_id->empty()) continue;
            if (!(viewer && *viewer == *b->user_id))
              return fail(fmt::format("Board {} is owned by someone else; only its owner may change where it sits in the list",
                                      item.id));
          }
          std::string now = time::now_rfc3339();
          PLIXTA_TRY(fs::path path, board_file_path(boards_folder, board_id));
          // The board file is rewritten before the index entry changes, and only if it exists; a
          // missing file still has its index entry moved.
          if (parent_changes) {
            std::error_code ec;
            bool exists = fs::exists(path, ec);
            if (ec) return fail(fmt::format("Failed to check the board file: {}", ec.message()));
            if (exists) {
              PLIXTA_TRY(attempts, rewrite_board_file(path, board_id, parent, now));
            }
            set_parent(*find_board(list.boards, board_id), parent, now);
          }
          // Each applied key marks its board placement_pending; ids absent from the index are
          // skipped.
          for (const auto& item : items) {
            Board* b = find_board(list.boards, item.id);
            if (!b) continue;
            b->sort_key = item.sort_key;
            b->placement_pending = true;
          }
          // Resorting runs only when keys were applied; afterwards earlier Board pointers may
          // point at other boards.
          if (!items.empty()) board_order::sort_boards_into_order(list.boards, viewer);
          return true;
        },
        "Failed to write boards.json: {}"));
    return attempts;
  });
}

// Builds the item list with the moved board first and then each sibling, checking every id and key
// before the index is read.
Status set_board_placement(const std::string& board_id, const std::optional<std::string>& parent,
                           const std::string& sort_key, const std::vector<SortKeyItem>& siblings) {
  PLIXTA_TRY(auto folders, active_folders());
  auto viewer = user_data::current_user_id();
  PLIXTA_CHECK(security::validate_id(board_id, "board"));
  if (!board_order::is_valid_sort_key(sort_key))
    return fail(fmt::format("Invalid sort key for board {}: {}", board_id, board_order::abbreviate_sort_key(sort_key)));
  if (siblings.size() > kMaxPlacementSiblings)
    return fail(fmt::format("A placement may carry at most {} sibling sort key(s); got {}", kMaxPlacementSiblings,
                            siblings.size()));
  std::vector<SortKeyItem> items{{board_id, sort_key}};
  // Seeding seen with the moved board makes a sibling that repeats it fail like any duplicate
  // sibling.
  std::set<std::string> seen{board_id};
  for (const auto& sibling : siblings) {
    PLIXTA_CHECK(security::validate_id(sibling.id, "sibling board"));
    if (!board_order::is_valid_sort_key(sibling.sort_key))
      return fail(fmt::format("Invalid sort key for board {}: {}", sibling.id,
                              board_order::abbreviate_sort_key(sibling.sort_key)));
    if (!seen.insert(sibling.id).second)
      return fail(fmt::format("Board {} appears twice in one placement (the moved board included)", sibling.id));
    items.push_back(sibling);
  }
  PLIXTA_TRY(int attempts, apply_board_placement(board_id, parent, items, viewer, folders.second, folders.first));
  (void)attempts;
  return {};
}

// Moves a board without explicit keys; a key is minted for it only if its folder actually changes.
Status update_board_parent(const std::string& board_id, const std::optional<std::string>& parent) {
  PLIXTA_CHECK(security::validate_id(board_id, "board"));
  PLIXTA_TRY(auto folders, active_folders());
  auto viewer = user_data::current_user_id();
  PLIXTA_TRY(int attempts, apply_board_placement(board_id, parent, std::nullopt, viewer, folders.second, folders.first));
  (void)attempts;
  return {};
}

}  // namespace plixta::storage
