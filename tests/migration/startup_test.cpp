/*
 * Runs the board-index migration against the temporary data folder set up by StorageFixture and
 * checks the files it leaves. A file already at the current version, or no file at all, is left
 * alone. An older file is backed up, walked step by step to the current version and rewritten with
 * sorted keys. A file with an unknown version fails without being touched. Backups carry a
 * timestamp in their names and are pruned to the newest three valid ones.
 */
#include "migration/startup.hpp"

#include "storage/storage_fixture.hpp"

namespace plixta::testing {
namespace {

namespace fs = std::filesystem;
using MigrationTest = StorageFixture;

// Lists backup names in a folder, sorted; the stamp in each name puts the year first, so name
// order is also time order.
std::vector<std::string> backups_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("boards.json.backup-")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

json::Value parsed(const fs::path& p) { return *json::parse(StorageFixture::read(p)); }

TEST_F(MigrationTest, NothingToDoLeavesFilesAlone) {
  // With no boards.json at all, nothing is needed, and running the migration anyway writes no
  // backup.
  EXPECT_FALSE(*migration::needs_data_migration());
  migration::run_data_migration();
  EXPECT_TRUE(backups_in(root_ / "com.plixta.desktop").empty());

  std::string current = R"({"version":"0.5.0","boards":[]})";
  write(local() / "boards.json", current);
  migration::run_data_migration();
  EXPECT_EQ(read(local() / "boards.json"), current);
  EXPECT_TRUE(backups_in(local()).empty());
}

// The file has no version, so the walk starts at 0.1.0. The four steps to 0.5.0 replace the old
// history entry instead of following it.
TEST_F(MigrationTest, OldFileWalksEveryStepAndKeysEachGroup) {
  write(local() / "boards.json", R"({"zz":true,"migrationHistory":[{"from":"x","to":"y","timestamp":"t","success":true}],"boards":[
    {"id":"a","name":"A","createdAt":"t","updatedAt":"t","sortKey":"old"},
    {"id":"b","name":"B","createdAt":"t","updatedAt":"t","userId":"u1"},
    {"id":"c","name":"C","createdAt":"t","updatedAt":"t","parentId":"a"},
    {"id":"d","name":"D","createdAt":"t","updatedAt":"t","isTemplate":true},
    {"id":"e","name":"E","createdAt":"t","updatedAt":"t","userId":"","synced":true}]})");
  ASSERT_TRUE(*migration::needs_data_migration());
  migration::run_data_migration();
  json::Value v = parsed(local() / "boards.json");
  EXPECT_EQ(*v.find("version")->if_string(), "0.5.0");
  const auto& history = *v.find("migrationHistory")->if_array();
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(*history[0].find("from")->if_string(), "0.1.0");
  EXPECT_EQ(*history[3].find("to")->if_string(), "0.5.0");
  std::map<std::string, std::string> keys;
  for (const auto& b : *v.find("boards")->if_array()) {
    keys[*b.find("id")->if_string()] = *b.find("sortKey")->if_string();
    EXPECT_TRUE(b.find("syncVersion"));
  }
  // Sort keys restart at a0 in each group and overwrite a's old key; e is the only board given a1.
  EXPECT_EQ(keys, (std::map<std::string, std::string>{{"a", "a0"}, {"b", "a0"}, {"c", "a0"}, {"d", "a0"}, {"e", "a1"}}));
  EXPECT_EQ(*(*v.find("boards")->if_array())[4].find("synced")->if_bool(), true);
  // Written with every object's keys in ascending order, unknown members kept.
  std::string text = read(local() / "boards.json");
  // Keys are in ascending order, so "boards" comes before "lastMigration".
  EXPECT_LT(text.find("\"boards\""), text.find("\"lastMigration\""));
  EXPECT_NE(text.find("\"zz\": true"), std::string::npos);
  EXPECT_EQ(backups_in(local()).size(), 1u);
  // The result reads as a board index again.
  EXPECT_TRUE(storage::read_board_list(text));
}

TEST_F(MigrationTest, MidVersionAppendsToItsHistory) {
  // From 0.3.0 only two steps run, and the bare board gains syncVersion 1 and synced false.
  write(local() / "boards.json", R"({"version":"0.3.0","migrationHistory":[],"boards":[{"id":"a"}]})");
  migration::run_data_migration();
  json::Value v = parsed(local() / "boards.json");
  EXPECT_EQ(v.find("migrationHistory")->if_array()->size(), 2u);
  const auto& board = (*v.find("boards")->if_array())[0];
  EXPECT_EQ(*board.find("syncVersion"), json::Value(1));
  EXPECT_EQ(*board.find("synced"), json::Value(false));
}

TEST_F(MigrationTest, UnknownVersionKeepsTheFileButBacksItUp) {
  std::string odd = R"({"version":"","boards":[]})";
  write(local() / "boards.json", odd);
  // The backup is written before the version is checked, so one exists even though the call fails
  // and the file is unchanged.
  auto result = migration::migrate_board_list();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Unknown version: ");
  EXPECT_EQ(read(local() / "boards.json"), odd);
  EXPECT_EQ(backups_in(local()).size(), 1u);
}

TEST_F(MigrationTest, KeepsThreeBackupsAndIgnoresLookalikes) {
  for (auto name : {"boards.json.backup-20200101_000000", "boards.json.backup-20200102_000000",
                    "boards.json.backup-20200103_000000", "boards.json.backup-20200104_000000",
                    "boards.json.backup-20201301_000000"})
    write(local() / name, "{}");
  write(local() / "boards.json", R"({"version":"0.4.0","boards":[]})");
  migration::run_data_migration();
  auto names = backups_in(local());
  // Five valid backups exist after the run, and the two oldest are deleted. That leaves the two
  // newest old ones, the one this run wrote and the untouched lookalike.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "boards.json.backup-20200103_000000");
  EXPECT_EQ(names[1], "boards.json.backup-20200104_000000");
  EXPECT_EQ(names[2], "boards.json.backup-20201301_000000");  // month 13: never counted, never deleted

  // A name counts only with an underscore between a real eight-digit date and a valid six-digit
  // time. 29 February passes in 2024 but not in 2023, and hour 24 fails.
  const std::pair<std::string, bool> rule[] = {{"boards.json.backup-20240229_235959", true},
                                               {"boards.json.backup-20230229_000000", false},
                                               {"boards.json.backup-20240101_240000", false},
                                               {"boards.json.backup-20240101-000000", false},
                                               {"boards.json.backup-2024010_000000", false}};
  for (const auto& [name, ok] : rule) EXPECT_EQ(migration::is_board_list_backup_name(name), ok) << name;
}

}  // namespace
}  // namespace plixta::testing
