/*
 * Registers the five data-folder commands as blocking commands. Each turns a request into a call
 * on the local-boards or legacy-layout code and wraps the result as a JSON reply.
 */
#include "data_folders/commands.hpp"

#include "data_folders/legacy_layout.hpp"
#include "data_folders/local_boards.hpp"
#include "dispatch/args.hpp"

namespace plixta::data_folders {
namespace {

using dispatch::Args;
using dispatch::Outcome;
using dispatch::Reply;
using dispatch::Request;

Outcome claim_local_boards_command(const Request& request) {
  // A failure to read the userId argument is returned as the command's outcome, before any folder
  // is touched.
  PLIXTA_TRY(auto user_id, Args(request).text("userId"));
  PLIXTA_TRY(auto transfer, claim_local_boards(user_id));
  return Reply(to_json(transfer));
}

Outcome delete_local_data_command(const Request&) {
  PLIXTA_CHECK(delete_local_data());
  // Success is answered with a JSON null.
  return Reply(json::Value(nullptr));
}

Outcome check_legacy_data_command(const Request&) {
  PLIXTA_TRY(bool present, has_legacy_layout());
  return Reply(json::Value(present));
}

Outcome migrate_legacy_data_command(const Request&) {
  PLIXTA_TRY(auto transfer, migrate_legacy_layout());
  return Reply(to_json(transfer));
}

}  // namespace

void register_data_folder_commands(dispatch::CommandTable& table) {
  table.add(dispatch::blocking_command("check_local_boards", [](const Request&) -> Outcome {
    return Reply(to_json(check_local_boards()));
  }));
  table.add(dispatch::blocking_command("claim_local_boards", claim_local_boards_command));
  table.add(dispatch::blocking_command("delete_local_data", delete_local_data_command));
  table.add(dispatch::blocking_command("check_legacy_data", check_legacy_data_command));
  table.add(dispatch::blocking_command("migrate_legacy_data", migrate_legacy_data_command));
}

}  // namespace plixta::data_folders
