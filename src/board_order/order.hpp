#pragma once
// Board order: how sibling boards are ordered for a viewer, and the planning
// of sort keys for a board placed last in a folder (planning, minting,
// rebalancing). Pure computations on lists; no file is read or written here.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_order/sort_key.hpp"
#include "records/board.hpp"

namespace plixta::board_order {

using Viewer = std::optional<std::string>;

struct BoardOrderKey {
  std::string id;
  std::optional<std::string> cloud_id;
  std::optional<std::string> sort_key;  // present only when not empty
  std::optional<std::string> parent_id;
  std::optional<std::string> user_id;
  bool is_template = false;
};

struct SortKeyItem {
  std::string id;
  std::string sort_key;
  bool operator==(const SortKeyItem&) const = default;
};

struct BoardKeyPlan {
  std::string new_key;
  std::vector<SortKeyItem> keyless_siblings;
};

BoardOrderKey board_order_key_of(const records::Board& board);
std::vector<BoardOrderKey> board_order_keys(const std::vector<records::Board>& boards);
std::vector<std::pair<std::string, std::optional<std::string>>> collect_board_sort_keys(
    const std::vector<records::Board>& boards);

std::weak_ordering compare_board_order(const BoardOrderKey& a, const BoardOrderKey& b, const Viewer& viewer);
// Stable sort into board order.
void sort_boards_into_order(std::vector<records::Board>& boards, const Viewer& viewer);
// True when no board sorts after the board that follows it.
bool is_in_board_order(const std::vector<records::Board>& boards, const Viewer& viewer);

OrderResult<BoardKeyPlan> plan_board_key(const std::vector<BoardOrderKey>& keys, const Viewer& viewer,
                                         const std::optional<std::string>& folder, bool is_template);
std::vector<SortKeyItem> mint_board_sort_key(const std::vector<records::Board>& boards, std::string_view board_id,
                                             const std::optional<std::string>& folder, const Viewer& viewer);
std::vector<SortKeyItem> rebalance_sibling_group(const std::vector<BoardOrderKey>& keys, std::string_view board_id,
                                                 const Viewer& viewer, const std::optional<std::string>& folder,
                                                 bool is_template);

}  // namespace plixta::board_order
