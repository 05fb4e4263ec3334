/*
 * Reads a whole file within the 128 MiB cap and sorts each failure into a kind, so callers can
 * tell a missing file (NotFound) from a file that is too large or unreadable. The size comes from
 * `fstat` on the opened file, and bytes that are not valid UTF-8 are refused with `invalid_data`
 * set. `read_json_value_file` builds on this read and parses the text. The two remaining helpers
 * write pretty JSON with sorted keys and test a pending-operation entry against a set of board
 * ids.
 */
#include "storage/file_access.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "json/json.hpp"
#include "textutil/text.hpp"

namespace plixta::storage {
namespace fs = std::filesystem;

FileReadError file_read_error(std::string_view label, std::error_code error) {
  FileReadError e;
  // Only "no such file or directory" maps to NotFound; a permission error, for example, is Io.
  e.kind = error == std::errc::no_such_file_or_directory ? FileReadError::Kind::NotFound : FileReadError::Kind::Io;
  e.message = fmt::format("Failed to read {}: {}", label, error.message());
  return e;
}

ReadResult<std::string> read_file_capped(const fs::path& path, std::string_view label) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return {std::nullopt, file_read_error(label, ec)};
  // A missing path is reported as NotFound through a made-up error code.
  if (!fs::exists(status)) return {std::nullopt, file_read_error(label, std::make_error_code(std::errc::no_such_file_or_directory))};
  // A directory is reported as Io, with the "is a directory" message.
  if (fs::is_directory(status)) return {std::nullopt, file_read_error(label, std::make_error_code(std::errc::is_a_directory))};
  // The size is the opened file's own: a record file replaced by a rename
  // between a look at the path and the open would otherwise be read cut short.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return {std::nullopt, file_read_error(label, std::error_code(errno, std::generic_category()))};
  struct stat st {};
  if (::fstat(::fileno(file.get()), &st) != 0)
    return {std::nullopt, file_read_error(label, std::error_code(errno, std::generic_category()))};
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The cap is checked before any buffer is allocated; a 200 MiB file is reported as "200.0 MB".
  if (size > kMaxReadBytes) {
    FileReadError e{FileReadError::Kind::TooLarge,
                    fmt::format("{} is {:.1f} MB, above the {} MB this app will load. The most likely cause is corruption.",
                                label, static_cast<double>(size) / 1048576.0, 128)};
    return {std::nullopt, e};
  }
  std::string contents;
  contents.resize(size);
  // `fread` is skipped when the file is empty.
  std::size_t got = size ? std::fread(contents.data(), 1, size, file.get()) : 0;
  if (got != size) {
    if (std::ferror(file.get())) return {std::nullopt, file_read_error(label, std::error_code(EIO, std::generic_category()))};
    // A short read with no stream error, as from a file that shrank, keeps the bytes it got.
    contents.resize(got);
  }
  if (!text::is_valid_utf8(contents)) {
    FileReadError e{FileReadError::Kind::Io,
                    fmt::format("Failed to read {}: stream did not contain valid UTF-8", label), true};
    return {std::nullopt, e};
  }
  return {std::move(contents), {}};
}

Result<json::Value> read_json_value_file(const fs::path& path) {
  // Messages name the file by its file name, or by the whole path when there is none.
  std::string label = path.has_filename() ? path.filename().string() : path.string();
  auto text = read_file_capped(path, label);
  if (!text) return fail(text.error.message);
  auto value = json::parse(*text.value);
  if (!value) return fail(fmt::format("Failed to parse {}: {}", label, value.error()));
  return value;
}

std::string to_pretty_json_bytes(const json::Value& value) { return json::write_pretty(json::sorted_generic(value)); }

bool pending_operation_touches_boards(const std::set<std::string>& board_ids, const json::Value& entry) {
  if (!entry.is_object()) return false;
  // Only string values are looked up in the set.
  auto in_set = [&](const json::Value* v) { return v && v->is_string() && board_ids.contains(*v->if_string()); };
  if (in_set(entry.find("boardId"))) return true;
  const json::Value* type = entry.find("targetType");
  // `targetId` counts only when `targetType` is exactly "board".
  return type && type->is_string() && *type->if_string() == "board" && in_set(entry.find("targetId"));
}

}  // namespace plixta::storage
