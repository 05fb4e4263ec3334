#pragma once
// Rows of the cloud tables `boards` and `elements` as the backend answers
// them, and the lenient reading of an element's kind fields from a row's
// `data`.
//
// What callers may assume:
// - Readers take the whole answer body (a JSON array of rows); a row is an
//   object with camelCase keys or the tables' snake_case column names, or an
//   array of the values in field order. The first fault fails the whole
//   answer, with " at line L column C".
// - Defaults differ from the board file: a missing `syncVersion` of an
//   element row is 0, `rotation` 0 and `locked` false; a board row requires
//   its `syncVersion`.
// - `data` is held in the generic value form (keys sorted, the last of
//   repeated keys kept).
// - Writers use the camelCase keys only, in field order, leaving out empty
//   optional fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "records/element.hpp"
#include "util/result.hpp"

namespace plixta::records {

struct CloudBoard {
  std::string id;
  std::optional<std::string> cloud_id;
  std::string name;
  std::int32_t sync_version = 0;
  bool synced = false;
  std::optional<std::string> user_id;
  std::string updated_at;
  std::optional<std::string> parent_id;
  std::optional<std::string> sort_key;
  std::optional<double> zoom;
  std::optional<double> pan_x;
  std::optional<double> pan_y;
  std::optional<bool> is_template;
  bool operator==(const CloudBoard&) const = default;
};

struct CloudElement {
  std::string id;
  std::string board_id;
  std::string user_id;
  std::string element_type;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double rotation = 0;
  std::int32_t z_index = 0;
  bool locked = false;
  json::Value data;
  std::int64_t sync_version = 0;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  bool operator==(const CloudElement&) const = default;
};

// Whole answer bodies.
Result<std::vector<CloudBoard>> read_cloud_board(std::string_view body);
Result<std::vector<CloudElement>> read_cloud_element(std::string_view body);
// One row already parsed (repeated keys in `row` are refused).
Result<CloudBoard> read_cloud_board_row(const json::Value& row);
Result<CloudElement> read_cloud_element_row(const json::Value& row);

json::Value to_json(const CloudBoard& board);
json::Value to_json(const CloudElement& element);
void write_cloud_board_json(const CloudBoard& board, std::string& out);
void write_cloud_element_json(const CloudElement& element, std::string& out);

// --- kind fields of a cloud element (never fail) ---------------------------

// The data URL of a 1×1 half-transparent blue PNG that stands in for inline
// images too large to keep.
extern const std::string_view kPlaceholderImageDataUrl;
inline constexpr std::size_t kMaxInlineDataUrlBytes = 16 * 1024 * 1024;

// `text` unchanged, or the placeholder when it is a "data:" URL longer than
// 16 MiB.
std::string replace_oversized_data_url(std::string text);

// An element of `kind` whose kind fields, `opacity` and mirror flags come
// from `data`; a missing or unusable value takes the road's default. The
// head (id, position, size, rotation, stacking, lock) and tail are left at
// their defaults for the caller to fill from the row; the row's box gives the
// defaults of an image's original size and a connector's free ends.
Element read_element_kind_fields(ElementKind kind, const json::Value& data, double x, double y, double width,
                                 double height);

// The endpoint under `key` of `data`, or none when it is missing or invalid.
std::optional<ConnectorEndpoint> read_connector_endpoint_from_value(const json::Value& data, std::string_view key);

// A list of strings when `value` is an array of strings only.
Result<std::vector<std::string>> read_string_list_from_value(const json::Value& value);

}  // namespace plixta::records
