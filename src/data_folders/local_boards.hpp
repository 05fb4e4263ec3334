#pragma once
// What is left in local/ after use without an account: whether it is worth
// claiming, the claim that makes it the signed-in user's (queued cloud
// operations, boards with their pictures, set-aside files), and deleting it.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "data_folders/board_transfer.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::data_folders {

struct LocalBoardsInfo {
  bool has_local_boards = false;
  std::uint64_t board_count = 0;
  std::uint64_t image_count = 0;
  bool has_pending_sync_operations = false;
};
json::Value to_json(const LocalBoardsInfo& info);

LocalBoardsInfo check_local_boards();
Result<LocalDataTransfer> claim_local_boards(std::string_view user_id);
// Refused while any local board carries a user id.
Status delete_local_data();

// Regular files directly in a folder (links followed); 0 when it cannot be listed.
std::uint64_t count_files_in_dir(const std::filesystem::path& folder);

}  // namespace plixta::data_folders
