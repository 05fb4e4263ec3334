#pragma once
#include "dispatch/command.hpp"

namespace plixta::data_location {

// get_data_location, validate_data_location, reset_data_location,
// delete_old_data, change_data_location, cancel_data_move and
// check_and_recover_migration.
void register_data_location_commands(dispatch::CommandTable& table);

}  // namespace plixta::data_location
