#pragma once
// Capped whole-file reads and the small JSON file helpers that every record
// file of a data folder goes through. Reads above 128 MiB are refused on the
// file's metadata alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::storage {

inline constexpr std::uint64_t kMaxReadBytes = 134'217'728;

struct FileReadError {
  enum class Kind { NotFound, TooLarge, Io };
  Kind kind = Kind::Io;
  std::string message;
  bool invalid_data = false;  // the content was not valid UTF-8
};

template <class T>
struct ReadResult {
  std::optional<T> value;
  FileReadError error;
  explicit operator bool() const { return value.has_value(); }
};

// The file's text, or a failure whose message names it by `label`.
ReadResult<std::string> read_file_capped(const std::filesystem::path& path, std::string_view label);
FileReadError file_read_error(std::string_view label, std::error_code error);

// A JSON file as a generic value; texts name the file by its file name.
Result<json::Value> read_json_value_file(const std::filesystem::path& path);
// Two-space indented, every object's keys in ascending byte order.
std::string to_pretty_json_bytes(const json::Value& value);

// True when a pending-operation entry names one of the boards.
bool pending_operation_touches_boards(const std::set<std::string>& board_ids, const json::Value& entry);


}  // namespace plixta::storage
