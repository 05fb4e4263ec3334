#include "sync_state/sync_state.hpp"

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "sync_state/uuid.hpp"
#include "user_data/user_data.hpp"

namespace plixta::sync_state {
namespace fs = std::filesystem;
namespace {

std::string type_error(const json::Value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json::kind_name(v.kind()), expected);
}

Result<std::string> text(const json::Value& v) {
  if (!v.is_string()) return fail(type_error(v, "a string"));
  return *v.if_string();
}
Result<std::optional<std::string>> optional_text(const json::Value& v) {
  if (v.is_null()) return std::optional<std::string>{};
  PLIXTA_TRY(auto t, text(v));
  return std::optional<std::string>(std::move(t));
}
Result<bool> flag(const json::Value& v) {
  if (!v.is_bool()) return fail(type_error(v, "a boolean"));
  return *v.if_bool();
}
Result<std::vector<std::string>> text_list(const json::Value& v) {
  const json::Array* a = v.if_array();
  if (!a) return fail(type_error(v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : *a) {
    PLIXTA_TRY(auto t, text(item));
    out.push_back(std::move(t));
  }
  return out;
}
Result<CountMap> count_map(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(type_error(v, "a map"));
  CountMap out;
  for (const auto& [key, count] : *o) {
    const auto* i = count.if_int();
    if (!i || *i < 0 || *i > std::numeric_limits<std::uint32_t>::max())
      return fail(fmt::format("invalid value for `{}`, expected u32", key));
    out.insert_or_assign(key, static_cast<std::uint32_t>(*i));  // the later count wins
  }
  return out;
}

Status no_duplicates(const json::Object& o) {
  std::set<std::string_view> seen;
  for (const auto& [key, value] : o)
    if (!seen.insert(key).second) return fail(fmt::format("duplicate field `{}`", key));
  return {};
}

Result<PendingOperation> read_operation(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(type_error(v, "struct PendingOperation"));
  PLIXTA_CHECK(no_duplicates(*o));
  PendingOperation op;
  for (std::string_view key : {"operationType", "targetType", "targetId", "queuedAt"})
    if (!o->find(key)) return fail(fmt::format("missing field `{}`", key));
  PLIXTA_TRY(op.operation_type, text(*o->find("operationType")));
  PLIXTA_TRY(op.target_type, text(*o->find("targetType")));
  PLIXTA_TRY(op.target_id, text(*o->find("targetId")));
  PLIXTA_TRY(op.queued_at, text(*o->find("queuedAt")));
  if (const auto* b = o->find("boardId")) {
    PLIXTA_TRY(op.board_id, optional_text(*b));
  }
  return op;
}

Result<SyncState> read_state(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(type_error(v, "struct SyncState"));
  PLIXTA_CHECK(no_duplicates(*o));
  SyncState s;
  const json::Value* device = o->find("deviceId");
  if (!device) return fail("missing field `deviceId`");
  PLIXTA_TRY(s.device_id, text(*device));
  for (const auto& [key, value] : *o) {
    if (key == "userId") {
      PLIXTA_TRY(s.user_id, optional_text(value));
    } else if (key == "lastSyncAt") {
      PLIXTA_TRY(s.last_sync_at, optional_text(value));
    } else if (key == "pendingOperations") {
      const json::Array* a = value.if_array();
      if (!a) return fail(type_error(value, "a sequence"));
      for (const auto& item : *a) {
        PLIXTA_TRY(auto op, read_operation(item));
        s.pending_operations.push_back(std::move(op));
      }
    } else if (key == "autoDeleteOrphanedBoards") {
      PLIXTA_TRY(s.auto_delete_orphaned_boards, flag(value));
    } else if (key == "lastPullWatermark") {
      PLIXTA_TRY(s.last_pull_watermark, optional_text(value));
    } else if (key == "cloudDetachedBoardIds") {
      PLIXTA_TRY(s.cloud_detached_board_ids, text_list(value));
    } else if (key == "boardMetadataFailureCounts") {
      PLIXTA_TRY(s.board_metadata_failure_counts, count_map(value));
    } else if (key == "boardMetadataUnparseableCounts") {
      PLIXTA_TRY(s.board_metadata_unparseable_counts, count_map(value));
    } else if (key == "pendingBoardMetadataRefresh") {
      PLIXTA_TRY(s.pending_board_metadata_refresh, count_map(value));
    } else if (key == "quarantinedBoardIds") {
      PLIXTA_TRY(s.quarantined_board_ids, text_list(value));
    } else if (key == "boardOrderAdopted") {
      PLIXTA_TRY(s.board_order_adopted, flag(value));
    }
  }
  return s;
}

json::Value counts(const CountMap& m) {
  json::Object o;
  o.reserve(m.size());
  for (const auto& [k, v] : m) o.members().emplace_back(k, json::Value(static_cast<std::int64_t>(v)));
  return json::Value(std::move(o));
}
json::Value texts(const std::vector<std::string>& list) {
  json::Array a;
  for (const auto& t : list) a.push_back(t);
  return a;
}

}  // namespace

std::mutex& sync_state_mutex() {
  static std::mutex m;
  return m;
}

Result<fs::path> sync_state_path() {
  PLIXTA_TRY(fs::path folder, user_data::current_data_dir());
  return folder / "sync-state.json";
}

json::Value to_json(const PendingOperation& op) {
  json::Object o{{"operationType", op.operation_type},
                 {"targetType", op.target_type},
                 {"targetId", op.target_id},
                 {"queuedAt", op.queued_at}};
  if (op.board_id) o.push_back("boardId", *op.board_id);
  return o;
}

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

Result<SyncState> parse_sync_state(std::string_view text_in) {
  PLIXTA_TRY(auto value, json::parse(text_in));
  return read_state(value);
}

Result<SyncState> read_sync_state(const fs::path& path) {
  std::error_code ec;
  bool exists = fs::exists(path, ec);
  if (ec) return fail(fmt::format("Failed to read sync-state.json: {}", ec.message()));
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
  if (!state) return fail(fmt::format("Failed to parse sync-state.json: {}", state.error()));
  return state;
}

Result<SyncState> read_sync_state_locked(const fs::path& path) {
  std::lock_guard lock(sync_state_mutex());
  return read_sync_state(path);
}

Status write_sync_state(const fs::path& path, const SyncState& state) {
  auto written = files::atomic_write(path, json::write_pretty(to_json(state)));
  if (!written) return fail(fmt::format("Failed to write sync-state.json: {}", written.error()));
  return {};
}

}  // namespace plixta::sync_state
