#pragma once
// The start-up migration of `boards.json` to schema "0.5.0": a dated backup
// (at most three kept), the steps 0.1.0 -> 0.2.0 -> 0.3.0 -> 0.4.0 -> 0.5.0 on
// the file as a generic JSON value, and the rewrite, all under the board-index
// lock. Board files are not touched.
#include <filesystem>
#include <string>
#include <string_view>

#include "storage/board_index.hpp"
#include "util/result.hpp"

namespace plixta::migration {

inline constexpr std::string_view kCurrentVersion = storage::kCurrentIndexVersion;

// Spawns the migration on the blocking pool and returns at once; it only logs.
void run_startup_migration();
// The whole task, run on the caller's thread.
void run_data_migration();

Result<std::filesystem::path> locate_board_list_for_migration();
Result<bool> needs_data_migration();
Result<std::filesystem::path> create_board_list_backup(const std::filesystem::path& board_list);
bool is_board_list_backup_name(std::string_view name);
Result<storage::MigrationRecord> migrate_board_list();

}  // namespace plixta::migration
