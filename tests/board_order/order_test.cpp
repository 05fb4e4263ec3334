/*
 * Tests board ordering: the sort comparison, planning a key for a new board among its siblings,
 * and minting a key for a board moved into a folder. One helper builds boards from optional
 * fields, and another sorts them and returns their ids, so each case compares plain id lists. The
 * comparison cases cover ownership relative to the viewer, byte-wise key comparison, empty strings
 * treated as missing, and a tie-break on cloud id and then id. The minting cases include refusals,
 * which come back as empty lists, and a rebalance once a key reaches its length limit.
 */
#include "board_order/order.hpp"

#include <gtest/gtest.h>

namespace plixta::board_order {
namespace {

// Fields left as nullopt stay unset, and is_template is written only when it is true.
records::Board board(std::string id, std::optional<std::string> key = std::nullopt,
                     std::optional<std::string> owner = std::nullopt, std::optional<std::string> cloud = std::nullopt,
                     std::optional<std::string> parent = std::nullopt, bool is_template = false) {
  records::Board b;
  b.id = std::move(id);
  b.sort_key = std::move(key);
  b.user_id = std::move(owner);
  b.cloud_id = std::move(cloud);
  b.parent_id = std::move(parent);
  if (is_template) b.is_template = true;
  return b;
}

// Takes the boards by value, so sorting leaves the case's own list untouched.
std::vector<std::string> ids_in_order(std::vector<records::Board> boards, const Viewer& viewer) {
  sort_boards_into_order(boards, viewer);
  std::vector<std::string> ids;
  for (const auto& b : boards) ids.push_back(b.id);
  return ids;
}

TEST(BoardOrderTest, ComparisonRules) {
  struct Case {
    std::string what;
    std::vector<records::Board> boards;
    Viewer viewer;
    std::vector<std::string> expected;
  };
  // In the byte case, a1 and a0V differ at their second byte, where '0' is below '1', so a0V sorts
  // first whatever its length.
  const Case cases[] = {
      {"viewer's boards first", {board("x", "a0", "u2"), board("y")}, "u1", {"y", "x"}},
      {"own board sorts like an ownerless one", {board("m", "a1", "u1"), board("n", "a0")}, "u1", {"n", "m"}},
      {"no viewer: owned boards last", {board("o", "a0", "u1"), board("p")}, std::nullopt, {"p", "o"}},
      {"keys compare as bytes", {board("k1", "a1"), board("k2", "a0V")}, std::nullopt, {"k2", "k1"}},
      {"empty key counts as none", {board("e", ""), board("f", "a0")}, std::nullopt, {"f", "e"}},
      {"tie-break by cloud id then id", {board("x1", std::nullopt, std::nullopt, "c2"), board("c1")}, std::nullopt,
       {"c1", "x1"}},
      {"empty cloud id falls back to id", {board("b", "a0", std::nullopt, ""), board("a", "a0")}, std::nullopt,
       {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids_in_order(c.boards, c.viewer), c.expected) << c.what;
}

TEST(BoardOrderTest, PlanPlacesNewBoardLastAndKeysTheKeyless) {
  std::vector<records::Board> boards = {board("q"), board("s1", "a1"), board("p"), board("s0", "a0"),
                                        board("other", "a9", std::nullopt, std::nullopt, "folder"),
                                        board("tpl", "a9", std::nullopt, std::nullopt, "", true)};
  // s0 and s1 keep a0 and a1, the keyless p and q get a2 and a3 in id order, and the new board
  // gets a4. The a9 keys of other, which sits in a folder, and tpl, a template, do not count.
  auto plan = plan_board_key(board_order_keys(boards), std::nullopt, std::string(""), false);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->new_key, "a4");
  EXPECT_EQ(plan->keyless_siblings, (std::vector<SortKeyItem>{{"p", "a2"}, {"q", "a3"}}));

  // With no siblings, the first key is a0.
  auto empty = plan_board_key({}, std::nullopt, std::nullopt, false);
  EXPECT_EQ(empty->new_key, "a0");
  EXPECT_TRUE(empty->keyless_siblings.empty());

  // An empty viewer string is rejected as viewer_blank, and rebalance_sibling_group returns
  // nothing for it.
  auto blank = plan_board_key({}, std::string(""), std::nullopt, false);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error->kind, BoardOrderErrorKind::viewer_blank);
  EXPECT_TRUE(rebalance_sibling_group({}, "x", std::string(""), std::nullopt, false).empty());
}

TEST(BoardOrderTest, Minting) {
  std::vector<records::Board> boards = {board("a", "a0"), board("theirs", std::nullopt, "u2"), board("mover", "a5"),
                                        board("f1", std::nullopt, std::nullopt, std::nullopt, "folder")};
  // A board owned by another user gets no key, whether the viewer is u1 or absent. An unknown id
  // gets none either.
  EXPECT_TRUE(mint_board_sort_key(boards, "theirs", std::nullopt, "u1").empty());
  EXPECT_TRUE(mint_board_sort_key(boards, "theirs", std::nullopt, std::nullopt).empty());
  EXPECT_TRUE(mint_board_sort_key(boards, "missing", std::nullopt, std::nullopt).empty());
  // The mover still counts in its old folder, so within that folder it lands after itself.
  EXPECT_EQ(mint_board_sort_key(boards, "mover", std::nullopt, std::nullopt),
            (std::vector<SortKeyItem>{{"mover", "a6"}}));
  // f1, already in folder, is keyless, so it is keyed a0 alongside the mover, which lands after it
  // at a1.
  EXPECT_EQ(mint_board_sort_key(boards, "mover", std::string("folder"), std::string("")),
            (std::vector<SortKeyItem>{{"f1", "a0"}, {"mover", "a1"}}));

  // a00 is not a valid key, so minting into f returns an empty list rather than an error.
  std::vector<records::Board> invalid = {board("a", "a00", std::nullopt, std::nullopt, "f"), board("m")};
  EXPECT_TRUE(mint_board_sort_key(invalid, "m", std::string("f"), std::nullopt).empty());
}

TEST(BoardOrderTest, MintingRebalancesAFolderWhoseKeysAreTooLong) {
  // No key fits after a 128-byte key, so the root group is rekeyed from a0 in sort order: small
  // before big, then m.
  std::vector<records::Board> boards = {board("big", std::string(128, 'z')), board("small", "a5"), board("m")};
  boards[2].parent_id = "elsewhere";
  auto items = mint_board_sort_key(boards, "m", std::nullopt, std::nullopt);
  EXPECT_EQ(items, (std::vector<SortKeyItem>{{"small", "a0"}, {"big", "a1"}, {"m", "a2"}}));
}

}  // namespace
}  // namespace plixta::board_order
