/*
 * Reads the backend's board and element rows, either from a whole answer body or from one parsed
 * row, and writes them back as camelCase JSON text or values. It also derives an element's kind
 * fields leniently from a row's `data`. Each row reader walks the record against a key table with
 * snake_case aliases and sends each found field, by index, to a typed read. It then checks the
 * required indices against the mask of fields seen. In the lenient half, any missing or wrongly
 * typed member becomes absence or a fixed default, so read_element_kind_fields cannot fail.
 */
#include "records/cloud.hpp"
#include "records/field_reading.hpp"

#include "json/emit.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "json/reader.hpp"
#include "records/element_io.hpp"

namespace plixta::records {

using json::Duplicates;
using json::FieldMask;
using json::RecordShape;
using json::Value;

const std::string_view kPlaceholderImageDataUrl =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5"
    "ErkJggg==";

namespace {

// Bit i of a field mask stands for key i of a shape, so bit(4) | bit(8) | bit(12) marks synced,
// sortKey and isTemplate as fields a short positional board row may leave out.
constexpr FieldMask bit(std::size_t i) { return FieldMask{1} << i; }

// A key's index here must match its case in the visit switch, its place in an array row, its place
// in emit, and the numbers given to require_fields. A new key has to go in at the same index in
// all of them.
constexpr std::string_view kBoardKeys[] = {"id",       "cloudId", "name",    "syncVersion", "synced",
                                           "userId",   "updatedAt", "parentId", "sortKey",   "zoom",
                                           "panX",     "panY",    "isTemplate"};
// This table runs parallel to kBoardKeys, and an empty entry means the key has no alias. So
// `cloud_id` and `cloudId` both land on index 1.
constexpr std::string_view kBoardAliases[] = {"",          "cloud_id", "",         "sync_version", "",
                                              "user_id",   "updated_at", "parent_id", "sort_key",   "",
                                              "pan_x",     "pan_y",    "is_template"};
constexpr RecordShape kBoardShape{"struct CloudBoard", kBoardKeys, kBoardAliases, bit(4) | bit(8) | bit(12)};

constexpr std::string_view kElementKeys[] = {"id",     "boardId",  "userId", "elementType", "x",
                                             "y",      "width",    "height", "rotation",    "zIndex",
                                             "locked", "data",     "syncVersion", "createdAt", "updatedAt"};
constexpr std::string_view kElementAliases[] = {"",       "board_id", "user_id", "element_type", "",
                                                "",       "",         "",        "",             "z_index",
                                                "",       "",         "sync_version", "created_at", "updated_at"};
// Rotation (8), locked (10) and syncVersion (12) may be missing from an element row, and they then
// keep the struct's defaults of 0, false and 0.
constexpr RecordShape kElementShape{"struct CloudElement", kElementKeys, kElementAliases,
                                    bit(8) | bit(10) | bit(12)};

// Parses the body as one list in a single pass, giving each row to read_row. The first failing row
// fails the whole result, and reader.finish() must also succeed after the list.
template <class Row>
Result<std::vector<Row>> read_rows(std::string_view body, Result<Row> (*read_row)(const Value&)) {
  json::Reader reader(body);
  PLIXTA_TRY(std::vector<Row> rows, read_list_at<Row>(reader, read_row));
  PLIXTA_CHECK(reader.finish());
  return rows;
}

}  // namespace

// walk_record calls visit with the key index of each object member or array item, and
// Duplicates::Refuse makes a repeated key an error. For example,
// {"id":"b","name":"n","syncVersion":1,"updatedAt":"t"} gives a board with synced false and every
// optional empty.
Result<CloudBoard> read_cloud_board_row(const Value& row) {
  CloudBoard b;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(b.id, v, json::read_string);
      case 1: return read_optional(b.cloud_id, v, json::read_string);
      case 2: return read_into(b.name, v, json::read_string);
      case 3: return read_into(b.sync_version, v, json::read_i32);
      case 4: return read_into(b.synced, v, json::read_bool);
      case 5: return read_optional(b.user_id, v, json::read_string);
      case 6: return read_into(b.updated_at, v, json::read_string);
      case 7: return read_optional(b.parent_id, v, json::read_string);
      case 8: return read_optional(b.sort_key, v, json::read_string);
      case 9: return read_optional(b.zoom, v, json::read_f64);
      case 10: return read_optional(b.pan_x, v, json::read_f64);
      case 11: return read_optional(b.pan_y, v, json::read_f64);
      default: return read_optional(b.is_template, v, json::read_bool);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(row, kBoardShape, Duplicates::Refuse, visit));
  // This check comes after the walk, so a badly typed value that is present is reported before a
  // required field that is absent. Only id, name, syncVersion and updatedAt are required.
  PLIXTA_CHECK(json::require_fields(seen, kBoardShape, {0, 2, 3, 6}));
  return b;
}

Result<CloudElement> read_cloud_element_row(const Value& row) {
  CloudElement e;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(e.id, v, json::read_string);
      case 1: return read_into(e.board_id, v, json::read_string);
      case 2: return read_into(e.user_id, v, json::read_string);
      case 3: return read_into(e.element_type, v, json::read_string);
      case 4: return read_into(e.x, v, json::read_f64);
      case 5: return read_into(e.y, v, json::read_f64);
      case 6: return read_into(e.width, v, json::read_f64);
      case 7: return read_into(e.height, v, json::read_f64);
      case 8: return read_into(e.rotation, v, json::read_f64);
      case 9: return read_into(e.z_index, v, json::read_i32);
      case 10: return read_into(e.locked, v, json::read_bool);
      // `data` is taken in any JSON form and this case never fails the row; sorted_generic stores
      // it in the generic value form.
      case 11: e.data = json::sorted_generic(v); return {};
      case 12: return read_into(e.sync_version, v, json::read_i64);
      case 13: return read_optional(e.created_at, v, json::read_string);
      default: return read_optional(e.updated_at, v, json::read_string);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(row, kElementShape, Duplicates::Refuse, visit));
  // Ten of the fifteen fields are required; rotation, locked, syncVersion, createdAt and updatedAt
  // may be absent.
  PLIXTA_CHECK(json::require_fields(seen, kElementShape, {0, 1, 2, 3, 4, 5, 6, 7, 9, 11}));
  return e;
}

Result<std::vector<CloudBoard>> read_cloud_board(std::string_view body) {
  return read_rows<CloudBoard>(body, &read_cloud_board_row);
}

Result<std::vector<CloudElement>> read_cloud_element(std::string_view body) {
  return read_rows<CloudElement>(body, &read_cloud_element_row);
}

// Writes the keys in kBoardKeys order and never writes an alias, so a board read from snake_case
// columns comes back out under camelCase keys. In each `s.key(...), s.str(...)` pair, the comma
// operator makes the key be written before its value.
template <class Sink>
void emit(Sink& s, const CloudBoard& b) {
  s.begin_object();
  s.key("id"), s.str(b.id);
  emit_opt(s, "cloudId", b.cloud_id);
  s.key("name"), s.str(b.name);
  s.key("syncVersion"), s.i64(b.sync_version);
  s.key("synced"), s.boolean(b.synced);
  emit_opt(s, "userId", b.user_id);
  s.key("updatedAt"), s.str(b.updated_at);
  emit_opt(s, "parentId", b.parent_id);
  emit_opt(s, "sortKey", b.sort_key);
  emit_opt(s, "zoom", b.zoom);
  emit_opt(s, "panX", b.pan_x);
  emit_opt(s, "panY", b.pan_y);
  emit_opt(s, "isTemplate", b.is_template);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const CloudElement& e) {
  s.begin_object();
  s.key("id"), s.str(e.id);
  s.key("boardId"), s.str(e.board_id);
  s.key("userId"), s.str(e.user_id);
  s.key("elementType"), s.str(e.element_type);
  // emit_box takes the four box values at their place between elementType and rotation, matching
  // key indices 4 to 7.
  emit_box(s, e.x, e.y, e.width, e.height);
  s.key("rotation"), s.f64(e.rotation);
  s.key("zIndex"), s.i64(e.z_index);
  s.key("locked"), s.boolean(e.locked);
  s.key("data"), s.value(e.data);
  s.key("syncVersion"), s.i64(e.sync_version);
  emit_opt(s, "createdAt", e.created_at);
  emit_opt(s, "updatedAt", e.updated_at);
  s.end_object();
}

json::Value to_json(const CloudBoard& board) { return emit_value(board); }
json::Value to_json(const CloudElement& element) { return emit_value(element); }
void write_cloud_board_json(const CloudBoard& board, std::string& out) {
  json::TextSink sink(out);
  emit(sink, board);
}
void write_cloud_element_json(const CloudElement& element, std::string& out) {
  json::TextSink sink(out);
  emit(sink, element);
}

// --- lenient kind fields ----------------------------------------------------------

std::string replace_oversized_data_url(std::string text) {
  // The test is strictly longer than kMaxInlineDataUrlBytes. A data URL of exactly 16777216 bytes
  // is kept and one byte more is replaced, while text that does not start with "data:" is kept at
  // any size.
  if (text.size() > kMaxInlineDataUrlBytes && text.starts_with("data:")) {
    // Swapping with an empty temporary frees the large buffer now, before the placeholder is
    // built, rather than when `text` leaves scope.
    std::string().swap(text);
    return std::string(kPlaceholderImageDataUrl);
  }
  return text;
}

// This read is strict: one non-string item fails the whole list.
Result<std::vector<std::string>> read_string_list_from_value(const Value& value) {
  return json::read_string_list(value);
}

namespace {

// A lenient member: absent when the key is missing or the reader refuses it.
template <class Read>
auto member(const Value& data, std::string_view key, Read read) -> decltype(read(data)) {
  const Value* v = data.find(key);
  if (!v) return std::nullopt;
  return read(*v);
}

std::optional<std::string> text(const Value& data, std::string_view key) {
  return member(data, key, read_tolerant_string);
}
std::string text_or(const Value& data, std::string_view key, std::string_view fallback) {
  auto t = text(data, key);
  return t ? std::move(*t) : std::string(fallback);
}
// src, thumbnailSrc, originalSrc and previewImageSrc all pass through here, so each of them gets
// the oversized data URL swap.
std::optional<std::string> source(const Value& data, std::string_view key) {
  auto t = text(data, key);
  if (!t) return std::nullopt;
  return replace_oversized_data_url(std::move(*t));
}
// Only a JSON number counts, so a string such as "12" gives no value. number_or's 0 is never the
// answer, because is_number was checked first.
std::optional<double> number(const Value& data, std::string_view key) {
  return member(data, key, [](const Value& v) {
    return v.is_number() ? std::optional<double>(v.number_or(0)) : std::nullopt;
  });
}
std::optional<bool> flag(const Value& data, std::string_view key) { return member(data, key, read_tolerant_bool); }
std::optional<std::int64_t> integer(const Value& data, std::string_view key) {
  return member(data, key, read_tolerant_int);
}
// The strict reader runs with Duplicates::LastWins, and any failure it reports drops the whole
// record. For example, a crop missing its height gives no crop at all.
template <class T, class Read>
std::optional<T> record(const Value& data, std::string_view key, Read read) {
  return member(data, key, [&](const Value& v) -> std::optional<T> {
    auto r = read(v, Duplicates::LastWins);
    if (!r) return std::nullopt;
    return std::move(*r);
  });
}

}  // namespace

std::optional<ConnectorEndpoint> read_connector_endpoint_from_value(const Value& data, std::string_view key) {
  return record<ConnectorEndpoint>(data, key, [](const Value& v, Duplicates d) { return read_connector_endpoint(v, d); });
}

Element read_element_kind_fields(ElementKind kind, const Value& data, double x, double y, double width,
                                 double height) {
  // `find` answers nothing when `data` is not an object, so every field then
  // takes its default.
  Element e;
  // Opacity and both mirror flags are read the same way for every kind before the switch.
  e.opacity = number(data, "opacity");
  e.mirrored_x = flag(data, "mirroredX");
  e.mirrored_y = flag(data, "mirroredY");
  switch (kind) {
    case ElementKind::Image: {
      ImageFields f;
      // A missing src becomes the empty string, and the original size falls back to the row's box:
      // width 120 with no originalWidth gives 120.
      f.src = source(data, "src").value_or(std::string());
      f.original_width = number(data, "originalWidth").value_or(width);
      f.original_height = number(data, "originalHeight").value_or(height);
      f.parent_column = text(data, "parentColumn");
      f.thumbnail_src = source(data, "thumbnailSrc");
      f.crop = record<CropRect>(data, "crop", [](const Value& v, Duplicates d) { return read_crop_rect(v, d); });
      f.title = text(data, "title");
      f.is_placeholder = flag(data, "isPlaceholder");
      f.pending_optimization = flag(data, "pendingOptimization");
      f.original_src = source(data, "originalSrc");
      e.fields = std::move(f);
      break;
    }
    case ElementKind::Note: {
      NoteFields f;
      f.title = text_or(data, "title", "");
      f.content = text_or(data, "content", "");
      f.color = text(data, "color");
      f.color_slot_index = integer(data, "colorSlotIndex");
      if (const Value* v = data.find("roadmapRef")) f.roadmap_ref = read_roadmap_ref(*v);
      e.fields = std::move(f);
      break;
    }
    case ElementKind::Todo: {
      TodoFields f;
      // Any fault in the list, such as one item missing `completed`, leaves the whole list empty
      // rather than dropping only that item.
      f.items = record<std::vector<TodoItem>>(data, "items", [](const Value& v, Duplicates d) {
                  return read_todo_items(v, d);
                }).value_or(std::vector<TodoItem>{});
      f.color = text(data, "color");
      f.title = text(data, "title");
      f.color_slot_index = integer(data, "colorSlotIndex");
      e.fields = std::move(f);
      break;
    }
    case ElementKind::Swatch: {
      SwatchFields f;
      f.color = text_or(data, "color", "#000000");
      f.title = text(data, "title");
      e.fields = std::move(f);
      break;
    }
    case ElementKind::Column: {
      ColumnFields f;
      f.title = text_or(data, "title", "");
      if (const Value* v = data.find("children")) {
        auto children = read_string_list_from_value(*v);
        if (children) f.children = std::move(*children);
      }
      f.padding = number(data, "padding").value_or(0);
      f.title_font_size = number(data, "titleFontSize").value_or(16);
      e.fields = std::move(f);
      break;
    }
    case ElementKind::Link: {
      LinkFields f;
      f.link_type = text_or(data, "linkType", "url");
      f.target_board_id = text(data, "targetBoardId");
      f.url = text(data, "url");
      f.label = text_or(data, "label", "");
      f.preview_image_src = source(data, "previewImageSrc");
      e.fields = std::move(f);
      break;
    }
    case ElementKind::Connector: {
      ConnectorFields f;
      // The free ends default to opposite corners of the row's box. With x 10, y 20, width 100 and
      // height 50, the start is (10, 20) and the end is (110, 70).
      f.start_endpoint =
          read_connector_endpoint_from_value(data, "startEndpoint").value_or(FreeEndpoint{x, y});
      f.end_endpoint =
          read_connector_endpoint_from_value(data, "endEndpoint").value_or(FreeEndpoint{x + width, y + height});
      f.line_color = text(data, "lineColor");
      f.line_thickness = number(data, "lineThickness");
      f.dash_style = text(data, "dashStyle");
      f.arrow_direction = text(data, "arrowDirection");
      f.line_type = text(data, "lineType");
      f.control_point =
          record<ControlPoint>(data, "controlPoint", [](const Value& v, Duplicates d) { return read_control_point(v, d); });
      f.label = text(data, "label");
      f.label_font_size = number(data, "labelFontSize");
      e.fields = std::move(f);
      break;
    }
  }
  return e;
}

}  // namespace plixta::records
