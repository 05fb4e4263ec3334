/*
 * Reads and writes the offline operation queue as JSON. read_offline_queue passes the text to
 * records::read_document with read_queue, which walks the top record by kQueueShape and each
 * operation through read_operation; duplicate keys are refused and required fields checked.
 * write_offline_queue_json writes the same keys in the same order and enums by name.
 * load_offline_queue treats a missing file as an empty queue, and writes replace the file through
 * files::atomic_write.
 */
#include "cloud/offline_queue/offline_queue.hpp"

#include <array>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "records/field_reading.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"

namespace plixta::cloud::offline_queue {
namespace fs = std::filesystem;
namespace {

// The order must match the OperationType enumerators: reading casts a position to the enum and
// writing casts the enum back to a position.
constexpr std::array<std::string_view, 8> kTypes = {"create_board",   "update_board",   "delete_board",
                                                     "create_element", "update_element", "delete_element",
                                                     "upload_image",   "delete_image"};
// The same positional rule applies to OperationStatus.
constexpr std::array<std::string_view, 5> kStatuses = {"pending", "processing", "completed", "failed", "conflicted"};

using json::Duplicates;
using json::FieldMask;
using json::RecordShape;
using json::Value;
using records::read_into;
using records::read_optional;

// Positions match the case numbers in read_operation's visit, so reordering these keys changes
// which field each value lands in.
constexpr std::string_view kOperationKeys[] = {"id",        "operationType", "boardId",    "elementId", "data",
                                               "createdAt", "retryCount",    "status",     "lastError", "nextRetryAt"};
// The positional form may stop after `createdAt`; the rest take their defaults.
constexpr RecordShape kOperationShape{"struct OfflineOperation", kOperationKeys, {}, ~FieldMask{0} << 6};
constexpr std::string_view kQueueKeys[] = {"version", "operations", "lastModified"};
constexpr RecordShape kQueueShape{"struct OfflineQueue", kQueueKeys, {}, FieldMask{1} << 0};

// A variant name: a JSON string, or an object whose single key is the name
// and whose value is null.
template <class Enum, std::size_t N>
Result<Enum> read_variant(const Value& v, const std::array<std::string_view, N>& names) {
  // The matching position becomes the enum value. "delete_board" is position 2, giving
  // OperationType::delete_board; {"failed": null} is position 3, giving OperationStatus::failed.
  std::string_view name;
  if (const std::string* s = v.if_string()) {
    name = *s;
  } else if (const json::Object* o = v.if_object(); o && o->size() == 1) {
    const auto& [key, value] = o->members()[0];
    // The variants carry no data, so any payload other than null is refused.
    if (!value.is_null()) return fail(json::invalid_type(value, "unit"));
    name = key;
  } else {
    return fail("expected value");
  }
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<Enum>(i);
  return fail(json::unknown_variant(name, names));
}

Result<OfflineOperation> read_operation(const Value& value) {
  OfflineOperation op;
  // i is the position in kOperationKeys of the field being read.
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(op.id, v, json::read_string);
      case 1: return read_into(op.operation_type, v, [](const Value& x) { return read_variant<OperationType>(x, kTypes); });
      case 2: return read_into(op.board_id, v, json::read_string);
      case 3: return read_optional(op.element_id, v, json::read_string);
      // data is kept as whatever JSON value it holds, without checks.
      case 4: op.data = v; return {};
      case 5: return read_into(op.created_at, v, json::read_string);
      case 6: return read_into(op.retry_count, v, json::read_i32);
      case 7: return read_into(op.status, v, [](const Value& x) { return read_variant<OperationStatus>(x, kStatuses); });
      case 8: return read_optional(op.last_error, v, json::read_string);
      // The default case is position 9, nextRetryAt.
      default: return read_optional(op.next_retry_at, v, json::read_string);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kOperationShape, Duplicates::Refuse, visit));
  // id, operationType, boardId, data and createdAt are required. The others may be missing and
  // keep their defaults: retryCount 0, status pending, optionals empty.
  PLIXTA_CHECK(json::require_fields(seen, kOperationShape, {0, 1, 2, 4, 5}));
  return op;
}

Result<OfflineQueue> read_queue(const Value& value) {
  OfflineQueue queue;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(queue.version, v, json::read_string);
      case 1: return records::read_list(queue.operations, v, read_operation);
      default: return read_into(queue.last_modified, v, json::read_string);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kQueueShape, Duplicates::Refuse, visit));
  // operations and lastModified are required; a missing version keeps the struct's "1.0.0".
  PLIXTA_CHECK(json::require_fields(seen, kQueueShape, {1, 2}));
  return queue;
}

}  // namespace

// The name is the kTypes entry at the enumerator's position.
std::string_view operation_type_name(OperationType type) { return kTypes[static_cast<std::size_t>(type)]; }
std::string_view operation_status_name(OperationStatus status) { return kStatuses[static_cast<std::size_t>(status)]; }


Result<fs::path> offline_queue_path() {
  PLIXTA_TRY(fs::path folder, user_data::current_data_dir());
  return folder / "offline_queue.json";
}

// A fresh queue at version "1.0.0", stamped with the current time.
OfflineQueue empty_offline_queue() { return OfflineQueue{"1.0.0", {}, time::now_rfc3339()}; }

Result<OfflineQueue> read_offline_queue(std::string_view text) {
  return records::read_document<OfflineQueue>(text, read_queue);
}

std::string write_offline_queue_json(const OfflineQueue& queue) {
  json::Array operations;
  for (const auto& op : queue.operations) {
    // elementId is always written, as null when absent, whereas lastError and nextRetryAt below
    // are left out when absent.
    json::Object o{{"id", op.id},
                   {"operationType", std::string(operation_type_name(op.operation_type))},
                   {"boardId", op.board_id},
                   {"elementId", op.element_id ? json::Value(*op.element_id) : json::Value()},
                   {"data", op.data},
                   {"createdAt", op.created_at},
                   {"retryCount", op.retry_count},
                   {"status", std::string(operation_status_name(op.status))}};
    if (op.last_error) o.push_back("lastError", *op.last_error);
    if (op.next_retry_at) o.push_back("nextRetryAt", *op.next_retry_at);
    operations.push_back(std::move(o));
  }
  // Top-level keys follow kQueueKeys order.
  json::Object top{{"version", queue.version}, {"operations", std::move(operations)}, {"lastModified", queue.last_modified}};
  return json::write_pretty(json::Value(std::move(top)));
}

Result<OfflineQueue> load_offline_queue() {
  PLIXTA_TRY(fs::path path, offline_queue_path());
  std::error_code ec;
  // A filesystem error while checking for the file is treated like a missing file: an empty queue
  // is returned and nothing is written.
  if (!fs::exists(path, ec) || ec) return empty_offline_queue();
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to read offline queue: {}", std::error_code(errno, std::generic_category()).message()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  auto queue = read_offline_queue(buffer.str());
  // A file that does not parse is reported, not replaced with an empty queue.
  if (!queue) return fail(fmt::format("Failed to parse offline queue: {}", queue.error()));
  return queue;
}

Status write_offline_queue_at(const fs::path& path, const OfflineQueue& queue) {
  // Through the shared atomic write (flushed temporary sibling, rename), so a
  // crash never leaves a half-written queue.
  auto written = files::atomic_write(path, write_offline_queue_json(queue));
  if (written) return {};
  // The atomic write's error text decides the message: a rename failure is reported as a failure
  // to finalize, and everything else as a temporary-file failure.
  if (written.error().starts_with("Failed to rename"))
    return fail(fmt::format("Failed to finalize queue write: {}", written.error()));
  return fail(fmt::format("Failed to write temporary queue file: {}", written.error()));
}

Status write_offline_queue(const OfflineQueue& queue) {
  PLIXTA_TRY(fs::path path, offline_queue_path());
  return write_offline_queue_at(path, queue);
}

}  // namespace plixta::cloud::offline_queue
