/*
 * Binds each storage command name to a handler in the command table. Every handler reads its
 * arguments from the request through `Args`, calls one storage routine and turns what it gives
 * back into a reply: save results become a JSON boolean (true written, false skipped because the
 * file on disk is newer), status-only routines become a JSON null, and reads become their records
 * as JSON. Only the two save commands run inside `guarded`, so an exception thrown while saving
 * comes back as a failure message naming the task.
 */
#include "storage/commands.hpp"

#include <exception>

#include <fmt/format.h>

#include "dispatch/args.hpp"
#include "storage/board_delete.hpp"
#include "storage/board_files.hpp"
#include "storage/placement.hpp"
#include "storage/board_save.hpp"
#include "user_data/user_data.hpp"

namespace plixta::storage {
namespace {

using dispatch::Args;
using dispatch::Outcome;
using dispatch::Request;

// Runs a command body; a body that throws still answers, naming its label.
template <class F>
Outcome guarded(std::string_view label, F&& body) {
  // Both catch arms return a failure, so an exception thrown by the body always ends as an answer
  // to the request.
  try {
    return body();
  } catch (const std::exception& e) {
    // For the label "save_board" the text reads "save_board task failed: " followed by the
    // exception's own message.
    return fail(fmt::format("{} task failed: {}", label, e.what()));
  } catch (...) {
    // Exceptions that are not `std::exception` carry no message, so the fixed words "unknown
    // error" stand in their place.
    return fail(fmt::format("{} task failed: {}", label, "unknown error"));
  }
}

// Maps a save result: a failure passes on its text; success replies with the boolean itself.
Outcome answer(Result<bool> result) {
  if (!result) return fail(std::move(result).error());
  return dispatch::Reply(json::Value(*result));
}

// Replies with the boards as a JSON array, in the order `list_boards` returns them.
Outcome list_boards_command(const Request&) {
  PLIXTA_TRY(auto boards, list_boards());
  json::Array out;
  out.reserve(boards.size());
  for (const auto& b : boards) out.push_back(records::to_json(b));
  return dispatch::Reply(json::Value(std::move(out)));
}

Outcome get_board_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(auto id, args.text("boardId"));
  PLIXTA_TRY(auto data, get_board(id));
  return dispatch::Reply(records::to_json(data));
}

Outcome save_board_command(const Request& request) {
  Args args(request);
  // The whole `boardData` argument is read into a `BoardData` record before the save begins.
  PLIXTA_TRY(auto data, args.record("boardData", [](const json::Value& v) { return records::read_board_data_from_value(v); }));
  return guarded("save_board", [&] { return answer(save_board_data(std::move(data))); });
}

Outcome create_board_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(auto name, args.text("name"));
  // `isTemplate` may be left out; it then counts as false.
  PLIXTA_TRY(auto is_template, args.optional_boolean("isTemplate"));
  PLIXTA_TRY(auto board, create_board(std::move(name), is_template.value_or(false)));
  return dispatch::Reply(records::to_json(board));
}

Outcome save_elements_patch_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(auto board, args.record("board", [](const json::Value& v) { return records::read_board_from_value(v); }));
  PLIXTA_TRY(auto changed, args.record("changed", [](const json::Value& v) { return records::read_element_list(v); }));
  PLIXTA_TRY(auto removed, args.text_list("removedIds"));
  PLIXTA_TRY(auto viewport, args.optional_record("viewport", [](const json::Value& v) { return records::read_viewport(v); }));
  PLIXTA_TRY(auto boards_folder, boards_dir());
  // The data folder is looked up inside the guard, so an exception while resolving it is reported
  // under the "save_elements_patch" label.
  return guarded("save_elements_patch", [&]() -> Outcome {
    PLIXTA_TRY(auto data_folder, user_data::current_data_dir());
    return answer(save_elements_patch_task(std::move(board), std::move(changed), std::move(removed), viewport,
                                           boards_folder, data_folder));
  });
}

// Status-only routines answer with a JSON null on success.
Outcome null_answer(Status status) {
  if (!status) return fail(std::move(status).error());
  return dispatch::Reply(json::Value());
}

// `siblingKeys` must be an array; any other kind fails with a message naming the kind it found.
Result<std::vector<board_order::SortKeyItem>> read_sibling_keys(const json::Value& value) {
  const json::Array* items = value.if_array();
  if (!items) return fail(fmt::format("invalid type: {}, expected a sequence", json::kind_name(value.kind())));
  std::vector<board_order::SortKeyItem> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    // Each item is read as a sort-key item, and the first item that fails to read ends the whole
    // read.
    PLIXTA_TRY(auto key, read_sort_key_item(item));
    out.push_back(std::move(key));
  }
  return out;
}

Outcome set_board_placement_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(auto board_id, args.text("boardId"));
  PLIXTA_TRY(auto parent, args.optional_text("parentId"));
  PLIXTA_TRY(auto sort_key, args.text("sortKey"));
  PLIXTA_TRY(auto siblings, args.optional_record("siblingKeys", read_sibling_keys));
  // A request without `siblingKeys` hands an empty sibling list to `set_board_placement`.
  return null_answer(set_board_placement(board_id, parent, sort_key, siblings.value_or(std::vector<board_order::SortKeyItem>{})));
}

Outcome update_board_parent_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(auto board_id, args.text("boardId"));
  PLIXTA_TRY(auto parent, args.optional_text("parentId"));
  return null_answer(update_board_parent(board_id, parent));
}

Outcome delete_board_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(auto board_id, args.text("boardId"));
  return null_answer(delete_board(board_id));
}

// The operation, target type and target id are required texts; `boardId` may be left out.
Outcome queue_sync_operation_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(auto operation, args.text("operationType"));
  PLIXTA_TRY(auto target_type, args.text("targetType"));
  PLIXTA_TRY(auto target_id, args.text("targetId"));
  PLIXTA_TRY(auto board_id, args.optional_text("boardId"));
  return null_answer(queue_sync_operation(operation, target_type, target_id, board_id));
}

Outcome get_sync_state_command(const Request&) {
  PLIXTA_TRY(auto state, get_sync_state());
  return dispatch::Reply(sync_state::to_json(state));
}

Outcome get_auto_delete_command(const Request&) {
  PLIXTA_TRY(bool enabled, get_auto_delete_orphaned_boards());
  return dispatch::Reply(json::Value(enabled));
}

Outcome set_auto_delete_command(const Request& request) {
  Args args(request);
  PLIXTA_TRY(bool enabled, args.boolean("enabled"));
  return null_answer(set_auto_delete_orphaned_boards(enabled));
}

Outcome list_users_command(const Request&) {
  PLIXTA_TRY(auto ids, user_data::list_users());
  json::Array out;
  for (auto& id : ids) out.push_back(std::move(id));
  return dispatch::Reply(json::Value(std::move(out)));
}

}  // namespace

// Every command is registered as blocking; `clear_pending_operations` takes no arguments, so its
// handler is written inline.
void register_storage_commands(dispatch::CommandTable& table) {
  table.add(dispatch::blocking_command("list_boards", list_boards_command));
  table.add(dispatch::blocking_command("get_board", get_board_command));
  table.add(dispatch::blocking_command("save_board", save_board_command));
  table.add(dispatch::blocking_command("create_board", create_board_command));
  table.add(dispatch::blocking_command("save_elements_patch", save_elements_patch_command));
  table.add(dispatch::blocking_command("set_board_placement", set_board_placement_command));
  table.add(dispatch::blocking_command("update_board_parent", update_board_parent_command));
  table.add(dispatch::blocking_command("delete_board", delete_board_command));
  table.add(dispatch::blocking_command("queue_sync_operation", queue_sync_operation_command));
  table.add(dispatch::blocking_command("clear_pending_operations", [](const Request&) { return null_answer(clear_pending_operations()); }));
  table.add(dispatch::blocking_command("get_sync_state", get_sync_state_command));
  table.add(dispatch::blocking_command("get_auto_delete_orphaned_boards", get_auto_delete_command));
  table.add(dispatch::blocking_command("set_auto_delete_orphaned_boards", set_auto_delete_command));
  table.add(dispatch::blocking_command("list_users", list_users_command));
}

}  // namespace plixta::storage
