/*
 * Registers the data-location commands in the dispatch table and turns each result into a JSON
 * reply. Arguments are read through Args, the work goes to data_move, location_info or
 * location_rules, and a bare Status becomes null or a failure. Commands that only read the
 * location, or that take the data-location hold themselves, are marked NotHeld, so the dispatcher
 * does not hold the data folders around them.
 */
#include "data_location/commands.hpp"

#include "data_location/data_move.hpp"
#include "data_location/location_info.hpp"
#include "data_location/location_rules.hpp"
#include "dispatch/args.hpp"
#include "runtime/asio.hpp"

namespace plixta::data_location {
namespace {

namespace asio = boost::asio;
using dispatch::Args;
using dispatch::DataFolders;
using dispatch::Outcome;
using dispatch::Reply;
using dispatch::Request;

// A successful Status answers with JSON null, so reset, cancel and a finished move reply with no
// payload.
Outcome null_or_error(Status status) {
  if (!status) return fail(std::move(status).error());
  return Reply(json::Value(nullptr));
}

Outcome get_data_location_command(const Request&) {
  PLIXTA_TRY(auto info, get_data_location());
  return Reply(to_json(info));
}

Outcome validate_data_location_command(const Request& request) {
  PLIXTA_TRY(auto path, Args(request).text("path"));
  PLIXTA_TRY(auto validation, validate_move_target(path));
  return Reply(to_json(validation));
}

Outcome delete_old_data_command(const Request& request) {
  PLIXTA_TRY(auto path, Args(request).text("oldPath"));
  PLIXTA_TRY(std::uint64_t freed, delete_old_data(path));
  return Reply(json::Value(freed));
}

// Both arguments are read before any work starts; a missing newPath or moveData fails without
// claiming the move slot.
asio::awaitable<Outcome> change_data_location_command(const Request& request, std::shared_ptr<events::Channel> events) {
  Args args(request);
  PLIXTA_CO_TRY(auto new_path, args.text("newPath"));
  PLIXTA_CO_TRY(bool move_data, args.boolean("moveData"));
  co_return null_or_error(co_await change_data_location(std::move(new_path), move_data, std::move(events)));
}

asio::awaitable<Outcome> check_and_recover_migration_command(const Request&) {
  co_return Reply(to_json(co_await check_and_recover_migration()));
}

// A task run on the blocking pool, outside the data-location hold: these
// only look at the location, or manage the hold themselves.
dispatch::Command looking(std::string name, dispatch::SyncHandler body) {
  dispatch::Command command = dispatch::blocking_command(std::move(name), std::move(body));
  // NotHeld lets these run while a move holds the data location alone; cancel_data_move in
  // particular has to reach a running move.
  command.data_folders = DataFolders::NotHeld;
  return command;
}

}  // namespace

void register_data_location_commands(dispatch::CommandTable& table, std::shared_ptr<events::Channel> events) {
  table.add(looking("get_data_location", get_data_location_command));
  table.add(looking("validate_data_location", validate_data_location_command));
  // A reset and a deletion change what a move copies: they wait for it.
  table.add(dispatch::blocking_command("reset_data_location", [](const Request&) { return null_or_error(reset_data_location()); }));
  table.add(dispatch::blocking_command("delete_old_data", delete_old_data_command));
  // NotHeld because change_data_location validates the target first and then waits for the
  // data-location gate itself.
  table.add(dispatch::task_command(
      "change_data_location",
      [events](const Request& request) { return change_data_location_command(request, events); },
      DataFolders::NotHeld));
  table.add(looking("cancel_data_move", [](const Request&) { return null_or_error(cancel_data_move()); }));
  table.add(dispatch::task_command("check_and_recover_migration", check_and_recover_migration_command,
                                   DataFolders::NotHeld));
}

}  // namespace plixta::data_location
