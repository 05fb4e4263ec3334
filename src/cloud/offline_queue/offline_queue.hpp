#pragma once
// `offline_queue.json` of a data folder: the durable queue of cloud
// operations, its records, strict reader and indented writer. Every change
// of a queue file runs under runtime::update_record_file with
// RecordFile::OfflineQueue.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::cloud::offline_queue {

enum class OperationType {
  create_board, update_board, delete_board, create_element, update_element, delete_element, upload_image, delete_image
};
enum class OperationStatus { pending, processing, completed, failed, conflicted };

std::string_view operation_type_name(OperationType type);
std::string_view operation_status_name(OperationStatus status);

struct OfflineOperation {
  std::string id;
  OperationType operation_type = OperationType::create_board;
  std::string board_id;
  std::optional<std::string> element_id;
  json::Value data;
  std::string created_at;
  std::int32_t retry_count = 0;
  OperationStatus status = OperationStatus::pending;
  std::optional<std::string> last_error;
  std::optional<std::string> next_retry_at;
};

struct OfflineQueue {
  std::string version = "1.0.0";
  std::vector<OfflineOperation> operations;
  std::string last_modified;
};

Result<std::filesystem::path> offline_queue_path();
OfflineQueue empty_offline_queue();
// A missing file gives an empty queue; nothing is written.
Result<OfflineQueue> load_offline_queue();
Status write_offline_queue(const OfflineQueue& queue);
// The same for a queue file at a given path (the purge works on a named folder).
Status write_offline_queue_at(const std::filesystem::path& path, const OfflineQueue& queue);

Result<OfflineQueue> read_offline_queue(std::string_view text);
std::string write_offline_queue_json(const OfflineQueue& queue);

}  // namespace plixta::cloud::offline_queue
