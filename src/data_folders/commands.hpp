#pragma once
#include "dispatch/command.hpp"

namespace plixta::data_folders {

// check_local_boards, claim_local_boards, delete_local_data, check_legacy_data
// and migrate_legacy_data.
void register_data_folder_commands(dispatch::CommandTable& table);

}  // namespace plixta::data_folders
