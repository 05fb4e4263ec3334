#include "records/element.hpp"
#include "records/field_reading.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "json/emit.hpp"
#include "json/read.hpp"
#include "json/reader.hpp"
#include "records/element_io.hpp"

namespace plixta::records {

using json::Duplicates;
using json::FieldMask;
using json::RecordShape;
using json::Value;

namespace {

// Every field any kind has; a kind's key table maps its keys onto these.
enum class F {
  // The order of F means nothing to parsing. Key positions come from the order make_kind lists
  // them, and F only names where a value goes.
  Id, X, Y, Width, Height, Rotation, ZIndex, Locked, Opacity, MirroredX, MirroredY, SyncVersion, Synced,
  ImageSrc, ImageOriginalWidth, ImageOriginalHeight, ImageParentColumn, ImageThumbnailSrc, ImageCrop,
  ImageTitle, ImageIsPlaceholder, ImagePendingOptimization, ImageOriginalSrc,
  NoteTitle, NoteContent, NoteColor, NoteColorSlotIndex, NoteRoadmapRef,
  TodoItems, TodoColor, TodoTitle, TodoColorSlotIndex,
  SwatchColor, SwatchTitle,
  ColumnTitle, ColumnChildren, ColumnPadding, ColumnTitleFontSize,
  LinkType, LinkTargetBoardId, LinkUrl, LinkLabel, LinkPreviewImageSrc,
  ConnStart, ConnEnd, ConnLineColor, ConnLineThickness, ConnDashStyle, ConnArrowDirection, ConnLineType,
  ConnControlPoint, ConnLabel, ConnLabelFontSize,
};

// None of these is in any kind's required list, and each is either read tolerantly or optional.
// For a swatch, this marks rotation, opacity, mirroredX, mirroredY, title, syncVersion and synced.
bool has_positional_default(F f) {
  switch (f) {
    case F::Rotation: case F::Opacity: case F::MirroredX: case F::MirroredY: case F::SyncVersion:
    case F::Synced: case F::ImagePendingOptimization: case F::ImageOriginalSrc: case F::NoteColorSlotIndex:
    case F::NoteRoadmapRef: case F::TodoTitle: case F::TodoColorSlotIndex: case F::SwatchTitle:
      return true;
    default:
      return false;
  }
}

// `keys` and `fields` run in parallel, so key i stores into fields[i]. `required` holds key
// indices, and bit i of positional_defaults marks key i. shape() passes no aliases, so element
// keys have only one spelling.
struct KindTable {
  std::string_view tag;
  std::string_view variant;  // "struct variant Element::Image"
  std::vector<std::string_view> keys;
  std::vector<F> fields;
  std::vector<std::size_t> required;
  FieldMask positional_defaults = 0;
  RecordShape shape() const { return RecordShape{variant, keys, {}, positional_defaults}; }
};

struct KeyField {
  std::string_view key;
  F field;
};

// Keys are laid out as the nine head keys (0 to 8), then the kind's own keys, then syncVersion and
// synced. For a swatch that gives color 9, mirroredX 10, mirroredY 11, title 12, syncVersion 13
// and synced 14. id, x, y, width, height and zIndex are always required, and each name in
// required_own is found by matching key names.
KindTable make_kind(std::string_view tag, std::string_view variant, std::initializer_list<KeyField> own,
                    std::initializer_list<std::string_view> required_own) {
  static const KeyField kHead[] = {{"id", F::Id},         {"x", F::X},           {"y", F::Y},
                                   {"width", F::Width},   {"height", F::Height}, {"rotation", F::Rotation},
                                   {"zIndex", F::ZIndex}, {"locked", F::Locked}, {"opacity", F::Opacity}};
  static const KeyField kTail[] = {{"syncVersion", F::SyncVersion}, {"synced", F::Synced}};
  KindTable t{tag, variant, {}, {}, {}};
  for (const KeyField& kf : kHead) t.keys.push_back(kf.key), t.fields.push_back(kf.field);
  for (const KeyField& kf : own) t.keys.push_back(kf.key), t.fields.push_back(kf.field);
  for (const KeyField& kf : kTail) t.keys.push_back(kf.key), t.fields.push_back(kf.field);
  t.required = {0, 1, 2, 3, 4, 6};
  for (std::string_view r : required_own) {
    for (std::size_t i = 0; i < t.keys.size(); ++i) {
      if (t.keys[i] == r) t.required.push_back(i);
    }
  }
  // A short positional form may leave out the fields with a default and the
  // tolerant ones.
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    if (has_positional_default(t.fields[i])) t.positional_defaults |= FieldMask{1} << i;
  }
  return t;
}

// Built on first use and kept for the life of the program, and a function-local static is set up
// once even when first callers race. The order must follow ElementKind, because read_element
// indexes this array by the kind's numeric value.
const std::array<KindTable, 7>& kind_tables() {
  static const std::array<KindTable, 7> tables = {
      make_kind("image", "struct variant Element::Image",
                {{"src", F::ImageSrc},
                 {"originalWidth", F::ImageOriginalWidth},
                 {"originalHeight", F::ImageOriginalHeight},
                 {"parentColumn", F::ImageParentColumn},
                 {"thumbnailSrc", F::ImageThumbnailSrc},
                 {"crop", F::ImageCrop},
                 {"title", F::ImageTitle},
                 {"isPlaceholder", F::ImageIsPlaceholder},
                 {"mirroredX", F::MirroredX},
                 {"mirroredY", F::MirroredY},
                 {"pendingOptimization", F::ImagePendingOptimization},
                 {"originalSrc", F::ImageOriginalSrc}},
                {"src", "originalWidth", "originalHeight"}),
      make_kind("note", "struct variant Element::Note",
                {{"title", F::NoteTitle},
                 {"content", F::NoteContent},
                 {"color", F::NoteColor},
                 {"mirroredX", F::MirroredX},
                 {"mirroredY", F::MirroredY},
                 {"colorSlotIndex", F::NoteColorSlotIndex},
                 {"roadmapRef", F::NoteRoadmapRef}},
                {"title", "content"}),
      make_kind("todo", "struct variant Element::Todo",
                {{"items", F::TodoItems},
                 {"color", F::TodoColor},
                 {"mirroredX", F::MirroredX},
                 {"mirroredY", F::MirroredY},
                 {"title", F::TodoTitle},
                 {"colorSlotIndex", F::TodoColorSlotIndex}},
                {"items"}),
      make_kind("swatch", "struct variant Element::Swatch",
                {{"color", F::SwatchColor}, {"mirroredX", F::MirroredX}, {"mirroredY", F::MirroredY},
                 {"title", F::SwatchTitle}},
                {"color"}),
      make_kind("column", "struct variant Element::Column",
                {{"title", F::ColumnTitle},
                 {"children", F::ColumnChildren},
                 {"padding", F::ColumnPadding},
                 {"titleFontSize", F::ColumnTitleFontSize},
                 {"mirroredX", F::MirroredX},
                 {"mirroredY", F::MirroredY}},
                {"title", "children", "padding", "titleFontSize"}),
      make_kind("link", "struct variant Element::Link",
                {{"linkType", F::LinkType},
                 {"targetBoardId", F::LinkTargetBoardId},
                 {"url", F::LinkUrl},
                 {"label", F::LinkLabel},
                 {"previewImageSrc", F::LinkPreviewImageSrc},
                 {"mirroredX", F::MirroredX},
                 {"mirroredY", F::MirroredY}},
                {"linkType", "label"}),
      make_kind("connector", "struct variant Element::Connector",
                {{"startEndpoint", F::ConnStart},
                 {"endEndpoint", F::ConnEnd},
                 {"lineColor", F::ConnLineColor},
                 {"lineThickness", F::ConnLineThickness},
                 {"dashStyle", F::ConnDashStyle},
                 {"arrowDirection", F::ConnArrowDirection},
                 {"lineType", F::ConnLineType},
                 {"controlPoint", F::ConnControlPoint},
                 {"label", F::ConnLabel},
                 {"labelFontSize", F::ConnLabelFontSize},
                 {"mirroredX", F::MirroredX},
                 {"mirroredY", F::MirroredY}},
                {"startEndpoint", "endEndpoint"}),
  };
  return tables;
}

// Index i is the tag of ElementKind value i. element_type_tag indexes this array by kind and
// match_element_type casts the found index back, so its order must agree with kind_tables.
constexpr std::string_view kTags[] = {"image", "note", "todo", "swatch", "column", "link", "connector"};

// --- companion records ------------------------------------------------------

constexpr std::string_view kTodoKeys[] = {"id", "text", "completed", "indent"};
constexpr RecordShape kTodoShape{"struct TodoItem", kTodoKeys, {}, FieldMask{1} << 3};
constexpr std::string_view kCropKeys[] = {"x", "y", "width", "height"};
constexpr RecordShape kCropShape{"struct CropRect", kCropKeys};
constexpr std::string_view kPointKeys[] = {"x", "y"};
constexpr RecordShape kPointShape{"struct ControlPoint", kPointKeys};
constexpr std::string_view kAttachedKeys[] = {"elementId", "anchor"};
constexpr RecordShape kAttachedShape{"struct variant ConnectorEndpoint::Attached", kAttachedKeys};
// A free endpoint reuses the point keys x and y.
constexpr RecordShape kFreeShape{"struct variant ConnectorEndpoint::Free", kPointKeys};
constexpr std::string_view kEndpointKinds[] = {"attached", "free"};

}  // namespace

// The default case is index 3, indent, which is read tolerantly: a non-number or non-finite indent
// stays empty instead of failing the item. id, text and completed are required.
Result<TodoItem> read_todo_item(const Value& value, Duplicates dup) {
  TodoItem item;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(item.id, v, json::read_string);
      case 1: return read_into(item.text, v, json::read_string);
      case 2: return read_into(item.completed, v, json::read_bool);
      default: item.indent = read_tolerant_indent(v); return {};
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kTodoShape, dup, visit));
  PLIXTA_CHECK(json::require_fields(seen, kTodoShape, {0, 1, 2}));
  return item;
}

// One bad item fails the whole list.
Result<std::vector<TodoItem>> read_todo_items(const Value& value, Duplicates dup) {
  return read_list_value<TodoItem>(value, [dup](const Value& v) { return read_todo_item(v, dup); });
}

Result<CropRect> read_crop_rect(const Value& value, Duplicates dup) {
  CropRect crop;
  double* slots[] = {&crop.x, &crop.y, &crop.width, &crop.height};
  auto visit = [&](std::size_t i, const Value& v) { return read_into(*slots[i], v, json::read_f64); };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kCropShape, dup, visit));
  PLIXTA_CHECK(json::require_fields(seen, kCropShape, {0, 1, 2, 3}));
  return crop;
}

Result<ControlPoint> read_control_point(const Value& value, Duplicates dup) {
  ControlPoint point;
  double* slots[] = {&point.x, &point.y};
  auto visit = [&](std::size_t i, const Value& v) { return read_into(*slots[i], v, json::read_f64); };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kPointShape, dup, visit));
  PLIXTA_CHECK(json::require_fields(seen, kPointShape, {0, 1}));
  return point;
}

namespace {

// The endpoint variant a "kind" tag names: the text, or the index 0 or 1.
Result<std::size_t> match_endpoint_kind(const Value& tag) {
  // "attached" gives 0 and "free" gives 1, and a bare integer index also works. 1 selects Free, 2
  // fails as out of range, and a bool or null fails as the wrong type.
  if (const std::string* s = tag.if_string()) {
    for (std::size_t i = 0; i < 2; ++i) {
      if (*s == kEndpointKinds[i]) return i;
    }
    return fail(json::unknown_variant(*s, kEndpointKinds));
  }
  if (tag.is_integer()) {
    if (const std::int64_t* i = tag.if_int(); i && (*i == 0 || *i == 1)) return static_cast<std::size_t>(*i);
    return fail(json::invalid_value(tag, "variant index 0 <= i < 2"));
  }
  return fail(json::invalid_type(tag, "variant identifier"));
}

// Only one of `object` and `items` is used. An object walk is told the tag key "kind" so that key
// is not treated as a field, and for an array `items` is everything after the tag. Both fields of
// either variant are required, and only the chosen variant's struct is returned.
Result<ConnectorEndpoint> read_endpoint_fields(std::size_t variant, const json::Object* object,
                                               std::span<const Value> items, Duplicates dup) {
  const RecordShape& shape = variant == 0 ? kAttachedShape : kFreeShape;
  AttachedEndpoint attached;
  FreeEndpoint free;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    if (variant == 0) return read_into(i == 0 ? attached.element_id : attached.anchor, v, json::read_string);
    return read_into(i == 0 ? free.x : free.y, v, json::read_f64);
  };
  FieldMask seen = 0;
  if (object) {
    PLIXTA_TRY(FieldMask s, json::walk_members(*object, shape, dup, visit, "kind"));
    seen = s;
  } else {
    PLIXTA_TRY(FieldMask s, json::walk_items(items, shape, visit));
    seen = s;
  }
  PLIXTA_CHECK(json::require_fields(seen, shape, {0, 1}));
  if (variant == 0) return ConnectorEndpoint(std::move(attached));
  return ConnectorEndpoint(free);
}

}  // namespace

// For example, {"kind":"free","x":3,"y":4} and ["free",3,4] both give a free endpoint at (3, 4),
// while ["attached","e1"] fails for a missing anchor. `dup` decides what a repeated "kind" member
// does.
Result<ConnectorEndpoint> read_connector_endpoint(const Value& value, Duplicates dup) {
  if (const json::Object* o = value.if_object()) {
    PLIXTA_TRY(const Value* tag, json::find_tag(*o, "kind", dup));
    PLIXTA_TRY(std::size_t variant, match_endpoint_kind(*tag));
    return read_endpoint_fields(variant, o, {}, dup);
  }
  if (const json::Array* a = value.if_array()) {
    if (a->empty()) return fail(json::missing_field("kind"));
    PLIXTA_TRY(std::size_t variant, match_endpoint_kind(a->front()));
    return read_endpoint_fields(variant, nullptr, std::span<const Value>(*a).subspan(1), dup);
  }
  return fail(json::invalid_type(value, "internally tagged enum ConnectorEndpoint"));
}

// --- tolerant fields --------------------------------------------------------

std::optional<bool> read_tolerant_bool(const Value& value) {
  // No type is converted: the string "true" or the number 1 gives none rather than a bool.
  if (const bool* b = value.if_bool()) return *b;
  return std::nullopt;
}

std::optional<std::string> read_tolerant_string(const Value& value) {
  if (const std::string* s = value.if_string()) return *s;
  return std::nullopt;
}

// Only a value held as an integer counts; a string such as "3" gives none.
std::optional<std::int64_t> read_tolerant_int(const Value& value) {
  if (const std::int64_t* i = value.if_int()) return *i;
  return std::nullopt;
}

// Accepts "RM-" followed by three to six ASCII digits. "RM-123" and "RM-123456" pass, while
// "RM-12", "RM-1234567" and "RM-12a" fail.
bool is_roadmap_ref(std::string_view s) {
  if (s.size() < 6 || s.size() > 9 || s.substr(0, 3) != "RM-") return false;
  for (char c : s.substr(3)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::string> read_roadmap_ref(const Value& value) {
  const std::string* s = value.if_string();
  if (s && is_roadmap_ref(*s)) return *s;
  return std::nullopt;
}

// Examples: 2.5 gives 3, -2.5 gives -3, 1e19 clamps to the int64 maximum and -1e19 to the minimum.
// NaN, infinities and non-numbers give none, and -2^63 itself reaches the cast, where it is exact.
std::optional<std::int64_t> read_tolerant_indent(const Value& value) {
  if (!value.is_number()) return std::nullopt;
  double d = value.number_or(0);
  if (!std::isfinite(d)) return std::nullopt;
  d = std::round(d);  // halves away from zero
  // 2^63 is the first double above the range.
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// --- elements ---------------------------------------------------------------

std::string_view element_type_tag(ElementKind kind) { return kTags[static_cast<std::size_t>(kind)]; }

// A linear scan over the seven tags. "note" gives ElementKind value 1, and any other spelling,
// including "Note", fails as an unknown variant.
Result<ElementKind> match_element_type(std::string_view tag) {
  for (std::size_t i = 0; i < 7; ++i) {
    if (tag == kTags[i]) return static_cast<ElementKind>(i);
  }
  return fail(json::unknown_variant(tag, kTags));
}

namespace {

// Puts the kind's alternative into `fields` before any field is read, so read_element_field finds
// a non-null pointer for that kind. The return after the switch covers values outside the seven
// enumerators.
ElementFields empty_fields(ElementKind kind) {
  switch (kind) {
    case ElementKind::Image: return ImageFields{};
    case ElementKind::Note: return NoteFields{};
    case ElementKind::Todo: return TodoFields{};
    case ElementKind::Swatch: return SwatchFields{};
    case ElementKind::Column: return ColumnFields{};
    case ElementKind::Link: return LinkFields{};
    case ElementKind::Connector: return ConnectorFields{};
  }
  return NoteFields{};
}

// Only the current kind's pointer is non-null. The kind table hands over only that kind's own
// fields and the shared ones, so each case dereferences the pointer empty_fields prepared.
// Tolerant cases store their result and return success, so a bad value leaves them empty instead
// of failing the element.
Status read_element_field(Element& e, F field, const Value& v, Duplicates dup) {
  using json::read_bool;
  using json::read_f64;
  using json::read_string;
  auto* image = e.as<ImageFields>();
  auto* note = e.as<NoteFields>();
  auto* todo = e.as<TodoFields>();
  auto* swatch = e.as<SwatchFields>();
  auto* column = e.as<ColumnFields>();
  auto* link = e.as<LinkFields>();
  auto* conn = e.as<ConnectorFields>();
  auto endpoint = [dup](const Value& x) { return read_connector_endpoint(x, dup); };
  switch (field) {
    case F::Id: return read_into(e.id, v, read_string);
    case F::X: return read_into(e.x, v, read_f64);
    case F::Y: return read_into(e.y, v, read_f64);
    case F::Width: return read_into(e.width, v, read_f64);
    case F::Height: return read_into(e.height, v, read_f64);
    case F::Rotation: return read_into(e.rotation, v, read_f64);
    case F::ZIndex: return read_into(e.z_index, v, json::read_i32);
    case F::Locked: return read_optional(e.locked, v, read_bool);
    case F::Opacity: return read_optional(e.opacity, v, read_f64);
    // mirroredX and mirroredY are listed among every kind's own keys, but they always land in the
    // Element's common fields.
    case F::MirroredX: e.mirrored_x = read_tolerant_bool(v); return {};
    case F::MirroredY: e.mirrored_y = read_tolerant_bool(v); return {};
    case F::SyncVersion: return read_into(e.sync_version, v, json::read_i32);
    case F::Synced: return read_into(e.synced, v, read_bool);

    case F::ImageSrc: return read_into(image->src, v, read_string);
    case F::ImageOriginalWidth: return read_into(image->original_width, v, read_f64);
    case F::ImageOriginalHeight: return read_into(image->original_height, v, read_f64);
    case F::ImageParentColumn: return read_optional(image->parent_column, v, read_string);
    case F::ImageThumbnailSrc: return read_optional(image->thumbnail_src, v, read_string);
    case F::ImageCrop:
      return read_optional(image->crop, v, [dup](const Value& x) { return read_crop_rect(x, dup); });
    case F::ImageTitle: return read_optional(image->title, v, read_string);
    case F::ImageIsPlaceholder: return read_optional(image->is_placeholder, v, read_bool);
    case F::ImagePendingOptimization: image->pending_optimization = read_tolerant_bool(v); return {};
    case F::ImageOriginalSrc: image->original_src = read_tolerant_string(v); return {};

    case F::NoteTitle: return read_into(note->title, v, read_string);
    case F::NoteContent: return read_into(note->content, v, read_string);
    case F::NoteColor: return read_optional(note->color, v, read_string);
    case F::NoteColorSlotIndex: note->color_slot_index = read_tolerant_int(v); return {};
    case F::NoteRoadmapRef: note->roadmap_ref = read_roadmap_ref(v); return {};

    case F::TodoItems:
      return read_into(todo->items, v, [dup](const Value& x) { return read_todo_items(x, dup); });
    case F::TodoColor: return read_optional(todo->color, v, read_string);
    case F::TodoTitle: todo->title = read_tolerant_string(v); return {};
    case F::TodoColorSlotIndex: todo->color_slot_index = read_tolerant_int(v); return {};

    case F::SwatchColor: return read_into(swatch->color, v, read_string);
    case F::SwatchTitle: swatch->title = read_tolerant_string(v); return {};

    case F::ColumnTitle: return read_into(column->title, v, read_string);
    case F::ColumnChildren: return read_into(column->children, v, json::read_string_list);
    case F::ColumnPadding: return read_into(column->padding, v, read_f64);
    case F::ColumnTitleFontSize: return read_into(column->title_font_size, v, read_f64);

    case F::LinkType: return read_into(link->link_type, v, read_string);
    case F::LinkTargetBoardId: return read_optional(link->target_board_id, v, read_string);
    case F::LinkUrl: return read_optional(link->url, v, read_string);
    case F::LinkLabel: return read_into(link->label, v, read_string);
    case F::LinkPreviewImageSrc: return read_optional(link->preview_image_src, v, read_string);

    case F::ConnStart: return read_into(conn->start_endpoint, v, endpoint);
    case F::ConnEnd: return read_into(conn->end_endpoint, v, endpoint);
    case F::ConnLineColor: return read_optional(conn->line_color, v, read_string);
    case F::ConnLineThickness: return read_optional(conn->line_thickness, v, read_f64);
    case F::ConnDashStyle: return read_optional(conn->dash_style, v, read_string);
    case F::ConnArrowDirection: return read_optional(conn->arrow_direction, v, read_string);
    case F::ConnLineType: return read_optional(conn->line_type, v, read_string);
    case F::ConnControlPoint:
      return read_optional(conn->control_point, v, [dup](const Value& x) { return read_control_point(x, dup); });
    case F::ConnLabel: return read_optional(conn->label, v, read_string);
    case F::ConnLabelFontSize: return read_optional(conn->label_font_size, v, read_f64);
  }
  return {};
}

// Unlike an endpoint tag, an element tag must be a string, so a numeric index fails as the wrong
// type.
Result<ElementKind> kind_of_tag(const Value& tag) {
  const std::string* s = tag.if_string();
  if (!s) return fail(json::invalid_type(tag, "variant identifier"));
  return match_element_type(*s);
}

}  // namespace

// An object's "type" member is found under rule `dup` and skipped by walk_members. An array gives
// its first item as the tag and the rest as positional values in table order. The required loop
// reports the key name of the first missing index in table order, so
// {"type":"swatch","id":"a","x":0,"y":0,"width":1,"height":1,"zIndex":0} fails for a missing
// color.
Result<Element> read_element(const Value& value, Duplicates dup) {
  const json::Object* object = value.if_object();
  const json::Array* array = value.if_array();
  if (!object && !array) return fail(json::invalid_type(value, "internally tagged enum Element"));
  ElementKind kind;
  if (object) {
    PLIXTA_TRY(const Value* tag, json::find_tag(*object, "type", dup));
    PLIXTA_TRY(kind, kind_of_tag(*tag));
  } else {
    if (array->empty()) return fail(json::missing_field("type"));
    PLIXTA_TRY(kind, kind_of_tag(array->front()));
  }
  const KindTable& table = kind_tables()[static_cast<std::size_t>(kind)];
  const RecordShape shape = table.shape();
  Element e;
  e.fields = empty_fields(kind);
  auto visit = [&](std::size_t i, const Value& v) { return read_element_field(e, table.fields[i], v, dup); };
  FieldMask seen = 0;
  if (object) {
    PLIXTA_TRY(FieldMask s, json::walk_members(*object, shape, dup, visit, "type"));
    seen = s;
  } else {
    PLIXTA_TRY(FieldMask s, json::walk_items(std::span<const Value>(*array).subspan(1), shape, visit));
    seen = s;
  }
  for (std::size_t i : table.required) {
    if (!(seen & (FieldMask{1} << i))) return fail(json::missing_field(table.keys[i]));
  }
  return e;
}

Result<std::vector<Element>> read_element_list(const Value& value, Duplicates dup) {
  return read_list_value<Element>(value, [dup](const Value& v) { return read_element(v, dup); });
}

// Reading from text uses Duplicates::Refuse for every element and every record nested in it.
Result<std::vector<Element>> read_element_list(json::Reader& reader) {
  return read_list_at<Element>(reader, [](const Value& v) { return read_element(v, Duplicates::Refuse); });
}

// Public value readers: a parsed value stands for a map, the last of
// repeated keys counts.
Result<Element> read_element(const Value& value) { return read_element(value, Duplicates::LastWins); }
Result<std::vector<Element>> read_element_list(const Value& value) {
  return read_element_list(value, Duplicates::LastWins);
}
Result<TodoItem> read_todo_item(const Value& value) { return read_todo_item(value, Duplicates::LastWins); }
Result<std::vector<TodoItem>> read_todo_items(const Value& value) {
  return read_todo_items(value, Duplicates::LastWins);
}
Result<CropRect> read_crop_rect(const Value& value) { return read_crop_rect(value, Duplicates::LastWins); }
Result<ControlPoint> read_control_point(const Value& value) {
  return read_control_point(value, Duplicates::LastWins);
}
Result<ConnectorEndpoint> read_connector_endpoint(const Value& value) {
  return read_connector_endpoint(value, Duplicates::LastWins);
}

// The text must be exactly the list: reader.finish() runs after it, and if it fails, the result
// fails.
Result<std::vector<Element>> read_element_list_json(std::string_view text) {
  json::Reader reader(text);
  PLIXTA_TRY(std::vector<Element> out, read_element_list(reader));
  PLIXTA_CHECK(reader.finish());
  return out;
}

// --- writing ----------------------------------------------------------------

void append_element_json(std::string& out, const Element& element) {
  json::TextSink sink(out);
  emit_element(sink, element);
}

// One sink over `out` receives every element in vector order.
void write_element_list_json(const std::vector<Element>& elements, std::string& out) {
  json::TextSink sink(out);
  for (const Element& e : elements) emit_element(sink, e);
}

// Each overload builds a json::Value for its type through emit_value.
json::Value to_json(const Element& element) { return emit_value(element); }
json::Value to_json(const TodoItem& item) { return emit_value(item); }
json::Value to_json(const CropRect& crop) { return emit_value(crop); }
json::Value to_json(const ControlPoint& point) { return emit_value(point); }
json::Value to_json(const ConnectorEndpoint& endpoint) { return emit_value(endpoint); }

}  // namespace plixta::records
