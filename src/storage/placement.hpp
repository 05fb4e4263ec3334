#pragma once
// Moving and reordering boards in the tree: checks the move, rewrites the
// board file when its parent changes (stamp-checked against a concurrent
// autosave, at most three attempts), and rewrites `boards.json` with the new
// parent, the new keys and the boards in board order, under the index lock.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board_order/order.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::storage {

inline constexpr std::size_t kMaxPlacementSiblings = 2'000;

Result<board_order::SortKeyItem> read_sort_key_item(const json::Value& value);

// The number of attempts the board-file rewrite took.
Result<int> apply_board_placement(const std::string& board_id, const std::optional<std::string>& parent,
                                  const std::optional<std::vector<board_order::SortKeyItem>>& items,
                                  const board_order::Viewer& viewer, const std::filesystem::path& boards_folder,
                                  const std::filesystem::path& data_folder);

Status set_board_placement(const std::string& board_id, const std::optional<std::string>& parent,
                           const std::string& sort_key, const std::vector<board_order::SortKeyItem>& siblings);
Status update_board_parent(const std::string& board_id, const std::optional<std::string>& parent);

}  // namespace plixta::storage
