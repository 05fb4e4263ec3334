#pragma once
// One item on a board: seven kinds sharing a head (id, position, size,
// rotation, stacking, lock, opacity), the mirror flags and a tail (sync
// version, synced), plus the companion records inside them.
//
// What callers may assume:
// - `std::optional` fields are absent when empty and never written as null,
//   except an image's `parent_column`, which is always written (null when empty).
// - Writing follows the declaration order of each kind; reading accepts any
//   member order, also "type" last.
// - The strict readers refuse what the board file refuses (missing and repeated
//   keys, wrong JSON types, 32-bit integers out of range); the lenient cloud
//   reader in records/cloud.hpp never fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::records {

enum class ElementKind { Image, Note, Todo, Swatch, Column, Link, Connector };

// "image", "note", … as written in the "type" tag.
std::string_view element_type_tag(ElementKind kind);

struct TodoItem {
  std::string id;
  std::string text;
  bool completed = false;
  std::optional<std::int64_t> indent;
  bool operator==(const TodoItem&) const = default;
};

struct CropRect {
  double x = 0;
  double y = 0;
  double width = 1;
  double height = 1;
  bool operator==(const CropRect&) const = default;
};

struct ControlPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ControlPoint&) const = default;
};

// A connector end: fixed to an element's anchor, or free at a board position.
struct AttachedEndpoint {
  std::string element_id;
  std::string anchor;
  bool operator==(const AttachedEndpoint&) const = default;
};
struct FreeEndpoint {
  double x = 0;
  double y = 0;
  bool operator==(const FreeEndpoint&) const = default;
};
using ConnectorEndpoint = std::variant<AttachedEndpoint, FreeEndpoint>;

struct ImageFields {
  std::string src;
  double original_width = 0;
  double original_height = 0;
  std::optional<std::string> parent_column;
  std::optional<std::string> thumbnail_src;
  std::optional<CropRect> crop;
  std::optional<std::string> title;
  std::optional<bool> is_placeholder;
  std::optional<bool> pending_optimization;
  std::optional<std::string> original_src;
  bool operator==(const ImageFields&) const = default;
};

struct NoteFields {
  std::string title;
  std::string content;
  std::optional<std::string> color;
  std::optional<std::int64_t> color_slot_index;
  std::optional<std::string> roadmap_ref;
  bool operator==(const NoteFields&) const = default;
};

struct TodoFields {
  std::vector<TodoItem> items;
  std::optional<std::string> color;
  std::optional<std::string> title;
  std::optional<std::int64_t> color_slot_index;
  bool operator==(const TodoFields&) const = default;
};

struct SwatchFields {
  std::string color;
  std::optional<std::string> title;
  bool operator==(const SwatchFields&) const = default;
};

struct ColumnFields {
  std::string title;
  std::vector<std::string> children;
  double padding = 0;
  double title_font_size = 16;
  bool operator==(const ColumnFields&) const = default;
};

struct LinkFields {
  std::string link_type;
  std::optional<std::string> target_board_id;
  std::optional<std::string> url;
  std::string label;
  std::optional<std::string> preview_image_src;
  bool operator==(const LinkFields&) const = default;
};

struct ConnectorFields {
  ConnectorEndpoint start_endpoint = FreeEndpoint{};
  ConnectorEndpoint end_endpoint = FreeEndpoint{};
  std::optional<std::string> line_color;
  std::optional<double> line_thickness;
  std::optional<std::string> dash_style;
  std::optional<std::string> arrow_direction;
  std::optional<std::string> line_type;
  std::optional<ControlPoint> control_point;
  std::optional<std::string> label;
  std::optional<double> label_font_size;
  bool operator==(const ConnectorFields&) const = default;
};

// Alternatives in the order of ElementKind.
using ElementFields =
    std::variant<ImageFields, NoteFields, TodoFields, SwatchFields, ColumnFields, LinkFields, ConnectorFields>;

struct Element {
  std::string id;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double rotation = 0;
  std::int32_t z_index = 0;
  std::optional<bool> locked;
  std::optional<double> opacity;
  std::optional<bool> mirrored_x;  // written at the place each kind gives
  std::optional<bool> mirrored_y;
  std::int32_t sync_version = 1;
  bool synced = false;
  ElementFields fields;

  ElementKind kind() const { return static_cast<ElementKind>(fields.index()); }
  template <class F> F* as() { return std::get_if<F>(&fields); }
  template <class F> const F* as() const { return std::get_if<F>(&fields); }
  bool operator==(const Element&) const = default;
};

// Strict readers of a parsed value (command arguments, edited values): the
// same rules as the file, except that a value stands for a parsed map, so of
// repeated keys the last counts. Errors carry no position.
Result<Element> read_element(const json::Value& value);
Result<std::vector<Element>> read_element_list(const json::Value& value);
Result<ElementKind> match_element_type(std::string_view tag);
Result<TodoItem> read_todo_item(const json::Value& value);
Result<std::vector<TodoItem>> read_todo_items(const json::Value& value);
Result<CropRect> read_crop_rect(const json::Value& value);
Result<ControlPoint> read_control_point(const json::Value& value);
Result<ConnectorEndpoint> read_connector_endpoint(const json::Value& value);

// Element list from JSON text: one array, whitespace allowed; errors end
// with " at line L column C".
Result<std::vector<Element>> read_element_list_json(std::string_view text);

// Tolerant field readers: the value, or absent for anything else; never fail.
std::optional<bool> read_tolerant_bool(const json::Value& value);
std::optional<std::string> read_tolerant_string(const json::Value& value);
std::optional<std::int64_t> read_tolerant_int(const json::Value& value);
std::optional<std::string> read_roadmap_ref(const json::Value& value);
std::optional<std::int64_t> read_tolerant_indent(const json::Value& value);

// Writers: compact text in declaration order ("type" first); the list form
// appends the objects separated by commas, without the brackets.
void append_element_json(std::string& out, const Element& element);
void write_element_list_json(const std::vector<Element>& elements, std::string& out);
json::Value to_json(const Element& element);
json::Value to_json(const TodoItem& item);
json::Value to_json(const CropRect& crop);
json::Value to_json(const ControlPoint& point);
json::Value to_json(const ConnectorEndpoint& endpoint);

}  // namespace plixta::records
