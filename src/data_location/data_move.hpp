#pragma once
// Moving the data location to another folder and everything that must hold
// around it: one move (or recovery) at a time, storage work held while it
// runs, the journal for an interrupted move, the recovery that finishes or
// rolls back such a move, and the deletion of the old copy, which is allowed
// only for the location a verified move left behind.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "events/events.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::data_location {

// Checks `new_path`, copies the data location into it when `move_data` (the
// target must be an empty folder that neither is nor lies inside nor holds
// the current location), verifies the copy, records the new location and
// sends `data-move-progress` on `events` throughout. The old copy is never touched.
boost::asio::awaitable<Status> change_data_location(std::string new_path, bool move_data,
                                                    std::shared_ptr<events::Channel> events);
// Stops the running move's copy before its next entry; "No data move operation in progress".
Status cancel_data_move();

struct MigrationRecovery {
  bool recovery_needed = false;
  std::optional<std::string> action;  // "complete" or "rollback"
  std::optional<std::string> error;
};
json::Value to_json(const MigrationRecovery& recovery);
// Finishes or rolls back a move left in the journal; refused while a move runs.
boost::asio::awaitable<MigrationRecovery> check_and_recover_migration();
// The same, for the start-up step, where no command runs yet.
MigrationRecovery recover_interrupted_move();

// Deletes the copy that the last verified move left at `old_path` (only what
// the move copied; the application's own files stay). Answers the bytes freed.
Result<std::uint64_t> delete_old_data(std::string_view old_path);

}  // namespace plixta::data_location
