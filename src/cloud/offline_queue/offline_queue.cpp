#include "cloud/offline_queue/offline_queue.hpp"

#include <array>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "user_data/user_data.hpp"
#include "util/time.hpp"

namespace plixta::cloud::offline_queue {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 8> kTypes = {"create_board",   "update_board",   "delete_board",
                                                     "create_element", "update_element", "delete_element",
                                                     "upload_image",   "delete_image"};
constexpr std::array<std::string_view, 5> kStatuses = {"pending", "processing", "completed", "failed", "conflicted"};

std::string type_error(const json::Value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json::kind_name(v.kind()), expected);
}

template <std::size_t N>
Result<std::size_t> variant_index(const json::Value& v, const std::array<std::string_view, N>& names) {
  std::string name;
  if (v.is_string()) {
    name = *v.if_string();
  } else if (const json::Object* o = v.if_object(); o && o->size() == 1) {
    const auto& [key, value] = o->members()[0];
    if (!value.is_null()) return fail(type_error(value, "unit"));
    name = key;
  } else {
    return fail("expected value");
  }
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  std::string expected;
  for (std::size_t i = 0; i < N; ++i) expected += fmt::format("{}`{}`", i ? ", " : "", names[i]);
  return fail(fmt::format("unknown variant `{}`, expected one of {}", name, expected));
}

Result<std::string> text(const json::Value& v) {
  if (!v.is_string()) return fail(type_error(v, "a string"));
  return *v.if_string();
}
Result<std::optional<std::string>> optional_text(const json::Value* v) {
  if (!v || v->is_null()) return std::optional<std::string>{};
  PLIXTA_TRY(auto t, text(*v));
  return std::optional<std::string>(std::move(t));
}

Status no_duplicates(const json::Object& o) {
  std::set<std::string_view> seen;
  for (const auto& [key, value] : o)
    if (!seen.insert(key).second) return fail(fmt::format("duplicate field `{}`", key));
  return {};
}

Result<OfflineOperation> read_operation(const json::Value& v) {
  const json::Object* o = v.if_object();
  if (!o) return fail(type_error(v, "struct OfflineOperation"));
  PLIXTA_CHECK(no_duplicates(*o));
  for (std::string_view key : {"id", "operationType", "boardId", "data", "createdAt"})
    if (!o->find(key)) return fail(fmt::format("missing field `{}`", key));
  OfflineOperation op;
  PLIXTA_TRY(op.id, text(*o->find("id")));
  PLIXTA_TRY(auto type, variant_index(*o->find("operationType"), kTypes));
  op.operation_type = static_cast<OperationType>(type);
  PLIXTA_TRY(op.board_id, text(*o->find("boardId")));
  PLIXTA_TRY(op.element_id, optional_text(o->find("elementId")));
  op.data = *o->find("data");
  PLIXTA_TRY(op.created_at, text(*o->find("createdAt")));
  if (const json::Value* r = o->find("retryCount")) {
    const auto* i = r->if_int();
    if (!i || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
      return fail(type_error(*r, "i32"));
    op.retry_count = static_cast<std::int32_t>(*i);
  }
  if (const json::Value* s = o->find("status")) {
    PLIXTA_TRY(auto status, variant_index(*s, kStatuses));
    op.status = static_cast<OperationStatus>(status);
  }
  PLIXTA_TRY(op.last_error, optional_text(o->find("lastError")));
  PLIXTA_TRY(op.next_retry_at, optional_text(o->find("nextRetryAt")));
  return op;
}

}  // namespace

std::string_view operation_type_name(OperationType type) { return kTypes[static_cast<std::size_t>(type)]; }
std::string_view operation_status_name(OperationStatus status) { return kStatuses[static_cast<std::size_t>(status)]; }

std::mutex& offline_queue_mutex() {
  static std::mutex m;
  return m;
}

Result<fs::path> offline_queue_path() {
  PLIXTA_TRY(fs::path folder, user_data::current_data_dir());
  return folder / "offline_queue.json";
}

OfflineQueue empty_offline_queue() { return OfflineQueue{"1.0.0", {}, time::now_rfc3339()}; }

Result<OfflineQueue> read_offline_queue(std::string_view input) {
  PLIXTA_TRY(auto value, json::parse(input));
  const json::Object* o = value.if_object();
  if (!o) return fail(type_error(value, "struct OfflineQueue"));
  PLIXTA_CHECK(no_duplicates(*o));
  OfflineQueue queue;
  if (const json::Value* v = o->find("version")) {
    PLIXTA_TRY(queue.version, text(*v));
  }
  const json::Value* operations = o->find("operations");
  if (!operations) return fail("missing field `operations`");
  const json::Array* items = operations->if_array();
  if (!items) return fail(type_error(*operations, "a sequence"));
  for (const auto& item : *items) {
    PLIXTA_TRY(auto op, read_operation(item));
    queue.operations.push_back(std::move(op));
  }
  const json::Value* modified = o->find("lastModified");
  if (!modified) return fail("missing field `lastModified`");
  PLIXTA_TRY(queue.last_modified, text(*modified));
  return queue;
}

std::string write_offline_queue_json(const OfflineQueue& queue) {
  json::Array operations;
  for (const auto& op : queue.operations) {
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
  json::Object top{{"version", queue.version}, {"operations", std::move(operations)}, {"lastModified", queue.last_modified}};
  return json::write_pretty(json::Value(std::move(top)));
}

Result<OfflineQueue> load_offline_queue() {
  PLIXTA_TRY(fs::path path, offline_queue_path());
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return empty_offline_queue();
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to read offline queue: {}", std::error_code(errno, std::generic_category()).message()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  auto queue = read_offline_queue(buffer.str());
  if (!queue) return fail(fmt::format("Failed to parse offline queue: {}", queue.error()));
  return queue;
}

Status write_offline_queue_at(const fs::path& path, const OfflineQueue& queue) {
  // Through the shared atomic write (flushed temporary sibling, rename), so a
  // crash never leaves a half-written queue.
  auto written = files::atomic_write(path, write_offline_queue_json(queue));
  if (written) return {};
  if (written.error().starts_with("Failed to rename"))
    return fail(fmt::format("Failed to finalize queue write: {}", written.error()));
  return fail(fmt::format("Failed to write temporary queue file: {}", written.error()));
}

Status write_offline_queue(const OfflineQueue& queue) {
  PLIXTA_TRY(fs::path path, offline_queue_path());
  return write_offline_queue_at(path, queue);
}

}  // namespace plixta::cloud::offline_queue
