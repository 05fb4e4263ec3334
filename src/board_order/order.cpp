/*
 * Puts boards in display order within a sibling group and mints sort keys for placing a board in a
 * group. A sibling group is the boards that share a folder and a template flag and that are
 * visible as the viewer's own. compare_board_order sets the order: the viewer's boards first, then
 * boards with a sort key before boards without one, then by key, then by cloud id or else local
 * id. plan_board_key asks keys_between for keys after the group's last keyed board;
 * mint_board_sort_key turns that plan into items to write. When a key would grow too long, the
 * whole group is rebalanced with initial_keys.
 */
#include "board_order/order.hpp"

#include <algorithm>

#include "logging/log.hpp"

namespace plixta::board_order {
namespace {

constexpr std::string_view kTarget = "app_lib::storage";

// An empty string counts as absent, so "" and nullopt compare equal for folders, owners and sort
// keys.
std::optional<std::string> non_empty(const std::optional<std::string>& text) {
  if (text && !text->empty()) return text;
  return std::nullopt;
}

// A board with no owner counts as every viewer's own. An owned board counts only for a non-empty,
// equal viewer: owner "u1" with viewer nullopt gives false.
bool is_viewers(const BoardOrderKey& key, const Viewer& viewer) {
  auto owner = non_empty(key.user_id);
  if (!owner) return true;
  return viewer && !viewer->empty() && *viewer == *owner;
}

const std::string& tie_break_id(const BoardOrderKey& key) {
  return key.cloud_id && !key.cloud_id->empty() ? *key.cloud_id : key.id;
}

bool same_folder(const BoardOrderKey& key, const std::optional<std::string>& folder) {
  return non_empty(key.parent_id) == non_empty(folder);
}

// left_out_id drops one board from the group, so a rebalance can append that board at the end
// without listing it twice.
std::vector<BoardOrderKey> siblings_of(const std::vector<BoardOrderKey>& keys, const Viewer& viewer,
                                       const std::optional<std::string>& folder, bool is_template,
                                       std::string_view left_out_id = {}) {
  std::vector<BoardOrderKey> siblings;
  for (const auto& key : keys) {
    if (!left_out_id.empty() && key.id == left_out_id) continue;
    if (same_folder(key, folder) && key.is_template == is_template && is_viewers(key, viewer)) siblings.push_back(key);
  }
  std::stable_sort(siblings.begin(), siblings.end(), [&](const auto& a, const auto& b) {
    return compare_board_order(a, b, viewer) < 0;
  });
  return siblings;
}

}  // namespace

BoardOrderKey board_order_key_of(const records::Board& board) {
  // An empty sort key becomes nullopt here, and a missing template flag counts as false; the
  // parent and owner are normalized later, at comparison time.
  return BoardOrderKey{board.id, board.cloud_id, non_empty(board.sort_key), board.parent_id, board.user_id,
                       board.is_template.value_or(false)};
}

std::vector<BoardOrderKey> board_order_keys(const std::vector<records::Board>& boards) {
  std::vector<BoardOrderKey> keys;
  keys.reserve(boards.size());
  for (const auto& board : boards) keys.push_back(board_order_key_of(board));
  return keys;
}

std::vector<std::pair<std::string, std::optional<std::string>>> collect_board_sort_keys(
    const std::vector<records::Board>& boards) {
  std::vector<std::pair<std::string, std::optional<std::string>>> keys;
  // The raw sort_key is kept here, so an empty key stays "" rather than becoming nullopt.
  for (const auto& board : boards) keys.emplace_back(board.id, board.sort_key);
  return keys;
}

std::weak_ordering compare_board_order(const BoardOrderKey& a, const BoardOrderKey& b, const Viewer& viewer) {
  bool mine_a = is_viewers(a, viewer), mine_b = is_viewers(b, viewer);
  if (mine_a != mine_b) return mine_a ? std::weak_ordering::less : std::weak_ordering::greater;
  auto key_a = non_empty(a.sort_key), key_b = non_empty(b.sort_key);
  // For example, a board keyed "m" sorts before a keyless one, and two keyless boards fall through
  // to the id tie-break.
  if (key_a.has_value() != key_b.has_value()) return key_a ? std::weak_ordering::less : std::weak_ordering::greater;
  if (key_a && *key_a != *key_b) return *key_a <=> *key_b;  // std::string compares bytes, prefix first
  return tie_break_id(a) <=> tie_break_id(b);
}

void sort_boards_into_order(std::vector<records::Board>& boards, const Viewer& viewer) {
  // Keys are rebuilt on each comparison, and stable_sort leaves boards that compare equal in their
  // input order.
  std::stable_sort(boards.begin(), boards.end(), [&](const auto& a, const auto& b) {
    return compare_board_order(board_order_key_of(a), board_order_key_of(b), viewer) < 0;
  });
}

bool is_in_board_order(const std::vector<records::Board>& boards, const Viewer& viewer) {
  // Checking adjacent pairs is enough because the ordering is transitive; zero or one board is
  // always in order.
  for (std::size_t i = 1; i < boards.size(); ++i)
    if (compare_board_order(board_order_key_of(boards[i - 1]), board_order_key_of(boards[i]), viewer) > 0)
      return false;
  return true;
}

OrderResult<BoardKeyPlan> plan_board_key(const std::vector<BoardOrderKey>& keys, const Viewer& viewer,
                                         const std::optional<std::string>& folder, bool is_template) {
  if (viewer && viewer->empty())
    return {std::nullopt,
            BoardOrderError{BoardOrderErrorKind::viewer_blank,
                            "the viewer must be a user id, or None for a device with no cloud account: a blank "
                            "string says neither"}};
  auto siblings = siblings_of(keys, viewer, folder, is_template);
  std::optional<std::string> lower;
  std::vector<const BoardOrderKey*> keyless;
  // Keyed siblings sort before keyless ones, so lower ends up as the group's largest key, and the
  // keyless ones stay in tie-break order.
  for (const auto& sibling : siblings) {
    if (sibling.sort_key)
      lower = sibling.sort_key;
    else
      keyless.push_back(&sibling);
  }
  // For example, two keyless siblings ask for three keys: the first two go to those siblings in
  // their order, and the last becomes new_key.
  auto fresh = keys_between(lower, std::nullopt, static_cast<std::int64_t>(keyless.size()) + 1);
  // Errors pass through unchanged; key_too_long is handled by mint_board_sort_key.
  if (!fresh) return {std::nullopt, fresh.error};
  BoardKeyPlan plan;
  for (std::size_t i = 0; i < keyless.size(); ++i) plan.keyless_siblings.push_back({keyless[i]->id, (*fresh)[i]});
  plan.new_key = fresh->back();
  return {std::move(plan), std::nullopt};
}

std::vector<SortKeyItem> mint_board_sort_key(const std::vector<records::Board>& boards, std::string_view board_id,
                                             const std::optional<std::string>& folder, const Viewer& viewer) {
  auto board = std::find_if(boards.begin(), boards.end(), [&](const auto& b) { return b.id == board_id; });
  // An unknown id yields no items, so nothing is written.
  if (board == boards.end()) return {};
  auto owner = non_empty(board->user_id);
  // A board owned by another user is never re-keyed, while an ownerless board may be re-keyed by
  // any viewer.
  if (owner && !(viewer && *viewer == *owner)) return {};
  // A blank viewer is planned as no viewer, so plan_board_key's viewer_blank error never arises
  // from this path.
  Viewer planning = viewer && !viewer->empty() ? viewer : std::nullopt;
  bool is_template = board->is_template.value_or(false);
  auto keys = board_order_keys(boards);
  auto plan = plan_board_key(keys, planning, folder, is_template);
  if (plan) {
    auto items = std::move(plan->keyless_siblings);
    // The board's own key comes after the keys given to its keyless siblings.
    items.push_back({std::string(board_id), plan->new_key});
    return items;
  }
  // Only an overlong key triggers a rebalance; every other error is logged, and the board keeps
  // its current key.
  if (plan.error->kind == BoardOrderErrorKind::key_too_long)
    return rebalance_sibling_group(keys, board_id, planning, folder, is_template);
  log::warn(kTarget, "Could not mint a sort key for board {} in its destination folder ({}); it keeps the key it has",
            board_id, board_order_error_kind_name(plan.error->kind));
  return {};
}

std::vector<SortKeyItem> rebalance_sibling_group(const std::vector<BoardOrderKey>& keys, std::string_view board_id,
                                                 const Viewer& viewer, const std::optional<std::string>& folder,
                                                 bool is_template) {
  if (viewer && viewer->empty()) return {};
  auto siblings = siblings_of(keys, viewer, folder, is_template, board_id);
  // With three siblings, four keys are minted: the siblings take the first three in their current
  // order, and the board takes the last.
  auto fresh = initial_keys(siblings.size() + 1);
  if (!fresh) {
    log::warn(kTarget, "Could not rebalance board {}'s destination folder ({}); it keeps the key it has", board_id,
              board_order_error_kind_name(fresh.error->kind));
    return {};
  }
  log::info(kTarget, "Rebalancing a sibling group of {} board(s) to place board {} in it (#3230 §3.8)",
            siblings.size(), board_id);
  std::vector<SortKeyItem> items;
  for (std::size_t i = 0; i < siblings.size(); ++i) items.push_back({siblings[i].id, (*fresh)[i]});
  items.push_back({std::string(board_id), fresh->back()});
  return items;
}

}  // namespace plixta::board_order
