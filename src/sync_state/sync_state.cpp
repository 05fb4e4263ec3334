/*
 * Reads and writes sync-state.json, mapping between SyncState and its JSON form. Parsing uses
 * walk_record with a fixed key list per record, so each key's index selects the field it fills,
 * and duplicate keys are refused. Serialising omits absent optionals and empty lists and maps,
 * which read back as their defaults. A missing file is created with a new device id on read, so
 * even plain reads go through the sync-state lock, and update_sync_state keeps read, edit and
 * write under that one lock.
 */
#include "sync_state/sync_state.hpp"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "records/field_reading.hpp"
#include "runtime/named_locks.hpp"
#include "sync_state/uuid.hpp"
#include "user_data/user_data.hpp"

namespace plixta::sync_state {
namespace fs = std::filesystem;
namespace {

using json::Duplicates;
using json::FieldMask;
using json::RecordShape;
using json::Value;
using records::read_into;
using records::read_optional;

// A key's position here is the index handed to the visitors below, so inserting a key shifts every
// later case.
constexpr std::string_view kOperationKeys[] = {"operationType", "targetType", "targetId", "queuedAt", "boardId"};
constexpr RecordShape kOperationShape{"struct PendingOperation", kOperationKeys};
constexpr std::string_view kStateKeys[] = {"userId",
                                           "deviceId",
                                           "lastSyncAt",
                                           "pendingOperations",
                                           "autoDeleteOrphanedBoards",
                                           "lastPullWatermark",
                                           "cloudDetachedBoardIds",
                                           "boardMetadataFailureCounts",
                                           "boardMetadataUnparseableCounts",
                                           "pendingBoardMetadataRefresh",
                                           "quarantinedBoardIds",
                                           "boardOrderAdopted"};
// The positional form needs the first three values; every later one has a default.
constexpr RecordShape kStateShape{"struct SyncState", kStateKeys, {}, ~FieldMask{0} << 3};

// Indices 0 to 3 fill the four required strings through the texts table; index 4, boardId, is the
// only optional one.
Result<PendingOperation> read_operation(const Value& value) {
  PendingOperation op;
  std::string* texts[] = {&op.operation_type, &op.target_type, &op.target_id, &op.queued_at};
  auto visit = [&](std::size_t i, const Value& v) {
    return i < 4 ? read_into(*texts[i], v, json::read_string) : read_optional(op.board_id, v, json::read_string);
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kOperationShape, Duplicates::Refuse, visit));
  PLIXTA_CHECK(json::require_fields(seen, kOperationShape, {0, 1, 2, 3}));
  return op;
}

// Only deviceId is required; any other missing key keeps the SyncState default, so a file holding
// just deviceId reads back with an empty queue and both flags false.
Result<SyncState> read_state(const Value& value) {
  SyncState s;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_optional(s.user_id, v, json::read_string);
      case 1: return read_into(s.device_id, v, json::read_string);
      case 2: return read_optional(s.last_sync_at, v, json::read_string);
      case 3: return records::read_list(s.pending_operations, v, read_operation);
      case 4: return read_into(s.auto_delete_orphaned_boards, v, json::read_bool);
      case 5: return read_optional(s.last_pull_watermark, v, json::read_string);
      case 6: return read_into(s.cloud_detached_board_ids, v, json::read_string_list);
      case 7: return records::read_map(s.board_metadata_failure_counts, v, json::read_u32);
      case 8: return records::read_map(s.board_metadata_unparseable_counts, v, json::read_u32);
      case 9: return records::read_map(s.pending_board_metadata_refresh, v, json::read_u32);
      case 10: return read_into(s.quarantined_board_ids, v, json::read_string_list);
      // Index 11, boardOrderAdopted, is the last key, so default covers exactly that field.
      default: return read_into(s.board_order_adopted, v, json::read_bool);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kStateShape, Duplicates::Refuse, visit));
  PLIXTA_CHECK(json::require_fields(seen, kStateShape, {1}));
  return s;
}

// Writes each count as an integer member; std::map keeps keys sorted, so the output order is
// stable.
json::Value counts(const CountMap& m) {
  json::Object o;
  o.reserve(m.size());
  for (const auto& [k, v] : m) o.members().emplace_back(k, json::Value(static_cast<std::int64_t>(v)));
  return json::Value(std::move(o));
}
// Copies each string into a JSON array in list order.
json::Value texts(const std::vector<std::string>& list) {
  json::Array a;
  for (const auto& t : list) a.push_back(t);
  return a;
}

}  // namespace


Result<fs::path> sync_state_path() {
  PLIXTA_TRY(fs::path folder, user_data::current_data_dir());
  return folder / "sync-state.json";
}

json::Value to_json(const PendingOperation& op) {
  json::Object o{{"operationType", op.operation_type},
                 {"targetType", op.target_type},
                 {"targetId", op.target_id},
                 {"queuedAt", op.queued_at}};
  // boardId is written only when set, matching its optional read.
  if (op.board_id) o.push_back("boardId", *op.board_id);
  return o;
}

// deviceId, pendingOperations and both flags are always written; every other field appears only
// when set or non-empty and reads back as its default when omitted.
json::Value to_json(const SyncState& s) {
  json::Object o;
  if (s.user_id) o.push_back("userId", *s.user_id);
  o.push_back("deviceId", s.device_id);
  if (s.last_sync_at) o.push_back("lastSyncAt", *s.last_sync_at);
  json::Array ops;
  for (const auto& op : s.pending_operations) ops.push_back(to_json(op));
  o.push_back("pendingOperations", std::move(ops));
  o.push_back("autoDeleteOrphanedBoards", s.auto_delete_orphaned_boards);
  if (s.last_pull_watermark) o.push_back("lastPullWatermark", *s.last_pull_watermark);
  if (!s.cloud_detached_board_ids.empty()) o.push_back("cloudDetachedBoardIds", texts(s.cloud_detached_board_ids));
  if (!s.board_metadata_failure_counts.empty())
    o.push_back("boardMetadataFailureCounts", counts(s.board_metadata_failure_counts));
  if (!s.board_metadata_unparseable_counts.empty())
    o.push_back("boardMetadataUnparseableCounts", counts(s.board_metadata_unparseable_counts));
  if (!s.pending_board_metadata_refresh.empty())
    o.push_back("pendingBoardMetadataRefresh", counts(s.pending_board_metadata_refresh));
  if (!s.quarantined_board_ids.empty()) o.push_back("quarantinedBoardIds", texts(s.quarantined_board_ids));
  o.push_back("boardOrderAdopted", s.board_order_adopted);
  return o;
}

Result<SyncState> parse_sync_state(std::string_view text) { return records::read_document<SyncState>(text, read_state); }

Result<SyncState> read_sync_state(const fs::path& path) {
  std::error_code ec;
  bool exists = fs::exists(path, ec);
  if (ec) return fail(fmt::format("Failed to read sync-state.json: {}", ec.message()));
  // A missing file is not an error: a fresh state with a new random device id is written and
  // returned, and a failed write fails the read.
  if (!exists) {
    SyncState fresh;
    fresh.device_id = ids::new_uuid_v4();
    PLIXTA_CHECK(write_sync_state(path, fresh));
    return fresh;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to read sync-state.json: {}", std::error_code(errno, std::generic_category()).message()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  auto state = parse_sync_state(buffer.str());
  // Parse errors are prefixed with the file name so callers see which record failed.
  if (!state) return fail(fmt::format("Failed to parse sync-state.json: {}", state.error()));
  return state;
}

// The lock is taken even for a read because the read itself may create the file.
Result<SyncState> read_sync_state_locked(const fs::path& path) {
  return runtime::update_record_file(runtime::RecordFile::SyncState, [&] { return read_sync_state(path); });
}

// One lock held from read through write keeps two concurrent updates from each writing back a
// state that lacks the other's change.
Status update_sync_state(const fs::path& path, const std::function<void(SyncState&)>& change) {
  return runtime::update_record_file(runtime::RecordFile::SyncState, [&]() -> Status {
    PLIXTA_TRY(auto state, read_sync_state(path));
    change(state);
    return write_sync_state(path, state);
  });
}

// Pretty-printed JSON, written in a single atomic_write call.
Status write_sync_state(const fs::path& path, const SyncState& state) {
  auto written = files::atomic_write(path, json::write_pretty(to_json(state)));
  if (!written) return fail(fmt::format("Failed to write sync-state.json: {}", written.error()));
  return {};
}

}  // namespace plixta::sync_state
