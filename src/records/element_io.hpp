/*
 * Declares the element readers that take an explicit rule for repeated keys, and defines templated
 * emitters that write every element and its companion records through any sink offering key, str,
 * f64, i64, boolean, null and begin/end calls. emit_element writes the shared head, lets
 * std::visit pick the emit_kind overload for the fields' alternative, then writes the tail. Each
 * emit_kind places the mirror flags at its own point in the member order. emit_value runs the same
 * emitters into a json::ValueSink, so text output and value output share one member order.
 */
#pragma once
// Shared inside src/records: the readers with an explicit treatment of
// repeated keys, the reader of an element array at a text position, and the
// emitters that write every record once for both text and value sinks.
#include <optional>
#include <string>
#include <vector>

#include "json/emit.hpp"
#include "json/read.hpp"
#include "json/reader.hpp"
#include "records/element.hpp"

namespace plixta::records {

// An element array at the reader's position; an element's error ends with
// the position after that element.
Result<std::vector<Element>> read_element_list(json::Reader& reader);
// These overloads let the caller choose how repeated keys are treated, through json::Duplicates.
Result<Element> read_element(const json::Value& value, json::Duplicates dup);
Result<std::vector<Element>> read_element_list(const json::Value& value, json::Duplicates dup);
Result<TodoItem> read_todo_item(const json::Value& value, json::Duplicates dup);
Result<std::vector<TodoItem>> read_todo_items(const json::Value& value, json::Duplicates dup);
Result<CropRect> read_crop_rect(const json::Value& value, json::Duplicates dup);
Result<ControlPoint> read_control_point(const json::Value& value, json::Duplicates dup);
Result<ConnectorEndpoint> read_connector_endpoint(const json::Value& value, json::Duplicates dup);
bool is_roadmap_ref(std::string_view text);

// An empty optional writes neither key nor value, so the member is left out rather than written as
// null. The comma joins key and value into one statement under the if.
template <class Sink>
void emit_opt(Sink& s, std::string_view key, const std::optional<std::string>& v) {
  if (v) s.key(key), s.str(*v);
}
template <class Sink>
void emit_opt(Sink& s, std::string_view key, const std::optional<bool>& v) {
  if (v) s.key(key), s.boolean(*v);
}
template <class Sink>
void emit_opt(Sink& s, std::string_view key, const std::optional<double>& v) {
  if (v) s.key(key), s.f64(*v);
}
template <class Sink>
void emit_opt(Sink& s, std::string_view key, const std::optional<std::int64_t>& v) {
  if (v) s.key(key), s.i64(*v);
}

template <class Sink>
void emit(Sink& s, const TodoItem& item) {
  // An item without an indent writes only id, text and completed.
  s.begin_object();
  s.key("id"), s.str(item.id);
  s.key("text"), s.str(item.text);
  s.key("completed"), s.boolean(item.completed);
  emit_opt(s, "indent", item.indent);
  s.end_object();
}

// The position and size members, as every record with a box writes them.
template <class Sink>
void emit_box(Sink& s, double x, double y, double width, double height) {
  s.key("x"), s.f64(x);
  s.key("y"), s.f64(y);
  s.key("width"), s.f64(width);
  s.key("height"), s.f64(height);
}

template <class Sink>
void emit(Sink& s, const CropRect& c) {
  s.begin_object();
  // A crop reuses the box keys, so it is written as x, y, width and height.
  emit_box(s, c.x, c.y, c.width, c.height);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const ControlPoint& p) {
  s.begin_object();
  s.key("x"), s.f64(p.x);
  s.key("y"), s.f64(p.y);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const ConnectorEndpoint& endpoint) {
  // "kind" is written first, followed by only the members of the held alternative.
  s.begin_object();
  if (const auto* a = std::get_if<AttachedEndpoint>(&endpoint)) {
    s.key("kind"), s.str("attached");
    s.key("elementId"), s.str(a->element_id);
    s.key("anchor"), s.str(a->anchor);
  } else {
    // The variant has only two alternatives and the attached one was ruled out above, so std::get
    // cannot throw here.
    const auto& f = std::get<FreeEndpoint>(endpoint);
    s.key("kind"), s.str("free");
    s.key("x"), s.f64(f.x);
    s.key("y"), s.f64(f.y);
  }
  s.end_object();
}

template <class Sink>
void emit_mirror(Sink& s, const Element& e) {
  emit_opt(s, "mirroredX", e.mirrored_x);
  emit_opt(s, "mirroredY", e.mirrored_y);
}

template <class Sink>
void emit_kind(Sink& s, const Element& e, const ImageFields& f) {
  s.key("src"), s.str(f.src);
  s.key("originalWidth"), s.f64(f.original_width);
  s.key("originalHeight"), s.f64(f.original_height);
  // The key is written in both cases; only the value differs, a string or null.
  s.key("parentColumn");
  if (f.parent_column) {
    s.str(*f.parent_column);
  } else {
    s.null();
  }
  emit_opt(s, "thumbnailSrc", f.thumbnail_src);
  if (f.crop) s.key("crop"), emit(s, *f.crop);
  emit_opt(s, "title", f.title);
  emit_opt(s, "isPlaceholder", f.is_placeholder);
  // For images the mirror flags fall between isPlaceholder and pendingOptimization; moving this
  // call changes the written member order.
  emit_mirror(s, e);
  emit_opt(s, "pendingOptimization", f.pending_optimization);
  emit_opt(s, "originalSrc", f.original_src);
}

template <class Sink>
void emit_kind(Sink& s, const Element& e, const NoteFields& f) {
  s.key("title"), s.str(f.title);
  s.key("content"), s.str(f.content);
  emit_opt(s, "color", f.color);
  emit_mirror(s, e);
  emit_opt(s, "colorSlotIndex", f.color_slot_index);
  emit_opt(s, "roadmapRef", f.roadmap_ref);
}

template <class Sink>
void emit_kind(Sink& s, const Element& e, const TodoFields& f) {
  s.key("items");
  s.begin_array();
  // An empty item list still writes "items" as an empty array.
  for (const TodoItem& item : f.items) emit(s, item);
  s.end_array();
  emit_opt(s, "color", f.color);
  emit_mirror(s, e);
  emit_opt(s, "title", f.title);
  emit_opt(s, "colorSlotIndex", f.color_slot_index);
}

template <class Sink>
void emit_kind(Sink& s, const Element& e, const SwatchFields& f) {
  s.key("color"), s.str(f.color);
  emit_mirror(s, e);
  emit_opt(s, "title", f.title);
}

template <class Sink>
void emit_kind(Sink& s, const Element& e, const ColumnFields& f) {
  s.key("title"), s.str(f.title);
  s.key("children");
  s.begin_array();
  // Children are written as bare id strings, in stored order.
  for (const std::string& child : f.children) s.str(child);
  s.end_array();
  s.key("padding"), s.f64(f.padding);
  s.key("titleFontSize"), s.f64(f.title_font_size);
  emit_mirror(s, e);
}

template <class Sink>
void emit_kind(Sink& s, const Element& e, const LinkFields& f) {
  s.key("linkType"), s.str(f.link_type);
  emit_opt(s, "targetBoardId", f.target_board_id);
  emit_opt(s, "url", f.url);
  s.key("label"), s.str(f.label);
  emit_opt(s, "previewImageSrc", f.preview_image_src);
  emit_mirror(s, e);
}

template <class Sink>
void emit_kind(Sink& s, const Element& e, const ConnectorFields& f) {
  // Both endpoints are always written; a default-built connector writes two free endpoints at 0,
  // 0.
  s.key("startEndpoint"), emit(s, f.start_endpoint);
  s.key("endEndpoint"), emit(s, f.end_endpoint);
  emit_opt(s, "lineColor", f.line_color);
  emit_opt(s, "lineThickness", f.line_thickness);
  emit_opt(s, "dashStyle", f.dash_style);
  emit_opt(s, "arrowDirection", f.arrow_direction);
  emit_opt(s, "lineType", f.line_type);
  if (f.control_point) s.key("controlPoint"), emit(s, *f.control_point);
  emit_opt(s, "label", f.label);
  emit_opt(s, "labelFontSize", f.label_font_size);
  emit_mirror(s, e);
}

template <class Sink>
void emit_element(Sink& s, const Element& e) {
  s.begin_object();
  s.key("type"), s.str(element_type_tag(e.kind()));
  s.key("id"), s.str(e.id);
  emit_box(s, e.x, e.y, e.width, e.height);
  s.key("rotation"), s.f64(e.rotation);
  // The 32-bit z_index is widened to 64 bits for the sink; every int32 value fits.
  s.key("zIndex"), s.i64(e.z_index);
  emit_opt(s, "locked", e.locked);
  emit_opt(s, "opacity", e.opacity);
  // The kind's members follow opacity and come before syncVersion, so the head and tail keep the
  // same order for every kind.
  std::visit([&](const auto& fields) { emit_kind(s, e, fields); }, e.fields);
  s.key("syncVersion"), s.i64(e.sync_version);
  s.key("synced"), s.boolean(e.synced);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const Element& e) {
  // Forwarding under the name emit lets emit_value take an Element like any other record.
  emit_element(s, e);
}

template <class T>
json::Value emit_value(const T& record) {
  // Any record with an emit overload can be turned into a json::Value here; take hands over the
  // value the sink built.
  json::ValueSink sink;
  emit(sink, record);
  return sink.take();
}

}  // namespace plixta::records
