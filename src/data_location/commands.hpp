#pragma once
#include <memory>

#include "dispatch/command.hpp"
#include "events/events.hpp"

namespace plixta::data_location {

// get_data_location, validate_data_location, reset_data_location,
// delete_old_data, change_data_location, cancel_data_move and
// check_and_recover_migration; a move reports `data-move-progress` on `events`.
void register_data_location_commands(dispatch::CommandTable& table, std::shared_ptr<events::Channel> events);

}  // namespace plixta::data_location
