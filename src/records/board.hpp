#pragma once
// The board header (`Board`, also a `boards.json` entry), its colours, the
// viewport, and the whole board file (`BoardData`).
//
// What callers may assume:
// - Readers check JSON form only (types, required members, the 32-bit range of
//   `sync_version`); ids, names, colours and time stamps are not checked here.
// - Absent `syncVersion` reads as 1 and absent `synced` as false; both are
//   always written. Optional members are left out when empty, never null.
// - Text readers refuse a repeated known key ("duplicate field `x`") and add
//   " at line L column C"; value readers take the last of repeated keys and
//   carry no position.
// - Writers keep the declaration order; compact text has no whitespace.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "records/element.hpp"
#include "util/result.hpp"

namespace plixta::records {

struct BackgroundColors {
  std::optional<std::string> light;
  std::optional<std::string> dark;
  bool operator==(const BackgroundColors&) const = default;
};

struct BoardSettings {
  std::optional<BackgroundColors> background_color;
  std::optional<std::string> default_note_color;
  std::optional<std::string> default_todo_color;
  bool operator==(const BoardSettings&) const = default;
};

struct ViewportState {
  double zoom = 1;
  double pan_x = 0;
  double pan_y = 0;
  bool operator==(const ViewportState&) const = default;
};

struct Board {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::optional<BoardSettings> settings;
  std::optional<std::string> parent_id;
  std::optional<bool> is_collapsed;
  std::int32_t sync_version = 1;
  bool synced = false;
  std::optional<std::string> cloud_id;
  std::optional<std::string> user_id;
  std::optional<bool> is_template;
  std::optional<std::string> sort_key;
  std::optional<bool> placement_pending;
  bool operator==(const Board&) const = default;
};

struct BoardData {
  Board board;
  std::vector<Element> elements;
  std::optional<ViewportState> viewport;
  bool operator==(const BoardData&) const = default;
};

// Text readers (a whole document; nothing but whitespace may follow).
Result<BoardData> read_board_data(std::string_view text);
Result<Board> read_board_json(std::string_view text);

// Value readers.
Result<BoardData> read_board_data_from_value(const json::Value& value);
Result<Board> read_board_from_value(const json::Value& value);
Result<BoardSettings> read_board_settings(const json::Value& value);
Result<BackgroundColors> read_background_colors(const json::Value& value);
Result<ViewportState> read_viewport(const json::Value& value);

// The same with an explicit treatment of repeated keys: Refuse for a value
// parsed from a record file (boards.json entries), as the text readers do.
Result<Board> read_board_value(const json::Value& value, json::Duplicates duplicates);

// Compact writers.
std::string write_board_data_json(const BoardData& data);
// The same text, reusing the compact text of elements written before:
// `element_texts[i]`, when not empty, must be the compact text of
// `data.elements[i]`; the list is resized to the elements and the empty
// entries are filled in, so the caller can keep it for the next write.
std::string write_board_data_json(const BoardData& data, std::vector<std::string>& element_texts);
void write_board_json(const Board& board, std::string& out);

// Value forms with the same members and omissions as the text form.
json::Value board_to_json_value(const Board& board);
json::Value board_settings_to_json_value(const BoardSettings& settings);
json::Value to_json(const Board& board);
json::Value to_json(const BoardSettings& settings);
json::Value to_json(const BackgroundColors& colors);
json::Value to_json(const ViewportState& viewport);
json::Value to_json(const BoardData& data);

}  // namespace plixta::records
