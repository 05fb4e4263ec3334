/*
 * Reads and writes the board records as JSON. Each value reader lists its known keys in a
 * RecordShape, and json::walk_record calls a visitor with that key's index in the list. Required
 * indices are then checked with require_fields. Nested records recurse with the same Duplicates
 * mode. The text entry points read with Refuse and put the reader's position on errors, while the
 * one-argument value entry points use LastWins. Writers use the emit templates from board_io.hpp.
 */
#include "records/board.hpp"
#include "records/field_reading.hpp"

#include "json/json.hpp"
#include "records/board_io.hpp"
#include "records/element_io.hpp"

namespace plixta::records {

using json::Duplicates;
using json::FieldMask;
using json::RecordShape;
using json::Value;

namespace {

// Key order matters: each visitor switches on an index into these arrays, and require_fields names
// indices, so inserting or reordering a key shifts every case that reads it.
constexpr std::string_view kColorKeys[] = {"light", "dark"};
constexpr RecordShape kColorShape{"struct BackgroundColors", kColorKeys};
constexpr std::string_view kSettingsKeys[] = {"backgroundColor", "defaultNoteColor", "defaultTodoColor"};
constexpr RecordShape kSettingsShape{"struct BoardSettings", kSettingsKeys};
constexpr std::string_view kViewportKeys[] = {"zoom", "panX", "panY"};
constexpr RecordShape kViewportShape{"struct ViewportState", kViewportKeys};
// id, name, createdAt and updatedAt must stay at indices 0–3, because read_board requires exactly
// those; placementPending, at 13, falls to the visitor's default case.
constexpr std::string_view kBoardKeys[] = {"id",          "name",   "createdAt", "updatedAt", "settings",
                                           "parentId",    "isCollapsed", "syncVersion", "synced", "cloudId",
                                           "userId",      "isTemplate",  "sortKey",    "placementPending"};
constexpr RecordShape kBoardShape{"struct Board", kBoardKeys};
constexpr std::string_view kDataKeys[] = {"board", "elements", "viewport"};
constexpr RecordShape kDataShape{"struct BoardData", kDataKeys};

}  // namespace

Result<BackgroundColors> read_background_colors(const Value& value, Duplicates dup) {
  BackgroundColors colors;
  // Index 0 is "light" and anything else is "dark". Both are optional, so an empty object yields
  // two empty colours.
  auto visit = [&](std::size_t i, const Value& v) {
    return read_optional(i == 0 ? colors.light : colors.dark, v, json::read_string);
  };
  // No member is required, so the mask of seen keys goes unused.
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kColorShape, dup, visit));
  (void)seen;
  return colors;
}

Result<BoardSettings> read_board_settings(const Value& value, Duplicates dup) {
  BoardSettings settings;
  // The Duplicates mode is captured so that a nested backgroundColor object treats repeated keys
  // the same way its parent does.
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0:
        return read_optional(settings.background_color, v,
                             [dup](const Value& x) { return read_background_colors(x, dup); });
      case 1: return read_optional(settings.default_note_color, v, json::read_string);
      default: return read_optional(settings.default_todo_color, v, json::read_string);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kSettingsShape, dup, visit));
  (void)seen;
  return settings;
}

Result<ViewportState> read_viewport(const Value& value, Duplicates dup) {
  ViewportState viewport;
  // The slots line up with kViewportKeys, so the visitor can index by key position. All three keys
  // are required below, so a viewport without panY is refused even though ViewportState has a
  // default for it.
  double* slots[] = {&viewport.zoom, &viewport.pan_x, &viewport.pan_y};
  auto visit = [&](std::size_t i, const Value& v) { return read_into(*slots[i], v, json::read_f64); };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kViewportShape, dup, visit));
  PLIXTA_CHECK(json::require_fields(seen, kViewportShape, {0, 1, 2}));
  return viewport;
}

Result<Board> read_board(const Value& value, Duplicates dup) {
  Board b;
  // syncVersion and synced are not in the required list. When they are absent, the visitor never
  // reaches them and they keep the struct defaults of 1 and false.
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(b.id, v, json::read_string);
      case 1: return read_into(b.name, v, json::read_string);
      case 2: return read_into(b.created_at, v, json::read_string);
      case 3: return read_into(b.updated_at, v, json::read_string);
      case 4:
        return read_optional(b.settings, v, [dup](const Value& x) { return read_board_settings(x, dup); });
      case 5: return read_optional(b.parent_id, v, json::read_string);
      case 6: return read_optional(b.is_collapsed, v, json::read_bool);
      case 7: return read_into(b.sync_version, v, json::read_i32);
      case 8: return read_into(b.synced, v, json::read_bool);
      case 9: return read_optional(b.cloud_id, v, json::read_string);
      case 10: return read_optional(b.user_id, v, json::read_string);
      case 11: return read_optional(b.is_template, v, json::read_bool);
      case 12: return read_optional(b.sort_key, v, json::read_string);
      default: return read_optional(b.placement_pending, v, json::read_bool);
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kBoardShape, dup, visit));
  // Only id, name, createdAt and updatedAt (indices 0–3) must be present.
  PLIXTA_CHECK(json::require_fields(seen, kBoardShape, {0, 1, 2, 3}));
  return b;
}

Result<BoardData> read_board_data(const Value& value, Duplicates dup) {
  BoardData data;
  auto visit = [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return read_into(data.board, v, [dup](const Value& x) { return read_board(x, dup); });
      case 1:
        return read_into(data.elements, v, [dup](const Value& x) { return read_element_list(x, dup); });
      default: return read_optional(data.viewport, v, [dup](const Value& x) { return read_viewport(x, dup); });
    }
  };
  PLIXTA_TRY(FieldMask seen, json::walk_record(value, kDataShape, dup, visit));
  // board and elements must appear; viewport may be left out.
  PLIXTA_CHECK(json::require_fields(seen, kDataShape, {0, 1}));
  return data;
}

// --- text ---------------------------------------------------------------------

namespace {

// The board file walked member by member, so that the element list is read
// one element at a time.
Result<BoardData> read_board_data_object(json::Reader& reader) {
  PLIXTA_CHECK(reader.begin_object());
  BoardData data;
  FieldMask seen = 0;
  std::string key;
  while (true) {
    PLIXTA_TRY(bool more, reader.next_member(key));
    if (!more) break;
    // 3 marks an unknown key. For example, a top-level "settings" matches none of the three known
    // keys, stays at 3, and its whole value is skipped.
    std::size_t index = 3;
    for (std::size_t i = 0; i < 3; ++i) {
      if (key == kDataKeys[i]) index = i;
    }
    if (index == 3) {
      PLIXTA_CHECK(reader.skip_value());
      continue;
    }
    // A repeated known key is refused with the reader's current position. Unknown keys may repeat,
    // because they never set a bit.
    if (seen & (FieldMask{1} << index)) return fail(reader.at(json::duplicate_field(key)));
    seen |= FieldMask{1} << index;
    if (index == 0) {
      // The board header is still read as a whole Value and then converted with Refuse; only the
      // element list is streamed.
      PLIXTA_TRY(data.board, read_record_at<Board>(reader, [](const Value& v) {
                   return read_board(v, Duplicates::Refuse);
                 }));
    } else if (index == 1) {
      PLIXTA_TRY(data.elements, read_element_list(reader));
    } else {
      // A null viewport is accepted and leaves data.viewport empty. A non-null one goes to the
      // value reader, whose error carries no position, so reader.at adds one.
      PLIXTA_TRY(Value v, reader.read_value());
      if (!v.is_null()) {
        auto viewport = read_viewport(v, Duplicates::Refuse);
        if (!viewport) return fail(reader.at(viewport.error()));
        data.viewport = *viewport;
      }
    }
  }
  // This runs after the loop, so a file without "elements" fails with the reader's position after
  // the object.
  auto required = json::require_fields(seen, kDataShape, {0, 1});
  if (!required) return fail(reader.at(required.error()));
  return data;
}

}  // namespace

Result<BoardData> read_board_data(std::string_view text) {
  json::Reader reader(text);
  BoardData data;
  // The streaming walk is used only when the document begins with '{'. Anything else goes through
  // the whole-value path, which reports the wrong shape.
  if (reader.peek() == '{') {
    PLIXTA_TRY(data, read_board_data_object(reader));
  } else {
    PLIXTA_TRY(data, read_record_at<BoardData>(reader, [](const Value& v) {
                 return read_board_data(v, Duplicates::Refuse);
               }));
  }
  // This refuses anything but whitespace after the record, so "{...} x" fails even though the
  // record itself was read.
  PLIXTA_CHECK(reader.finish());
  return data;
}

Result<Board> read_board_json(std::string_view text) {
  return read_document<Board>(text, [](const Value& v) { return read_board(v, Duplicates::Refuse); });
}

// For callers that must choose the mode, such as Refuse for boards.json entries already parsed
// into Values.
Result<Board> read_board_value(const Value& value, Duplicates dup) { return read_board(value, dup); }

Result<BoardData> read_board_data_from_value(const Value& value) {
  return read_board_data(value, Duplicates::LastWins);
}
Result<Board> read_board_from_value(const Value& value) { return read_board(value, Duplicates::LastWins); }
Result<BoardSettings> read_board_settings(const Value& value) {
  return read_board_settings(value, Duplicates::LastWins);
}
Result<BackgroundColors> read_background_colors(const Value& value) {
  return read_background_colors(value, Duplicates::LastWins);
}
Result<ViewportState> read_viewport(const Value& value) { return read_viewport(value, Duplicates::LastWins); }

// --- writing --------------------------------------------------------------------

std::string write_board_data_json(const BoardData& data) {
  std::string out;
  // Reserves 256 bytes for the header plus 256 per element. This is only a reservation; the string
  // still grows past it.
  out.reserve(256 + data.elements.size() * 256);
  json::TextSink sink(out);
  emit(sink, data);
  return out;
}

std::string write_board_data_json(const BoardData& data, std::vector<std::string>& element_texts) {
  // Resizing keeps the existing texts and adds empty slots, and only empty slots are written
  // afresh. A caller must therefore clear the entry of any element that changed.
  element_texts.resize(data.elements.size());
  std::size_t size = 256;
  for (std::size_t i = 0; i < data.elements.size(); ++i) {
    std::string& text = element_texts[i];
    if (text.empty()) {
      json::TextSink element(text);
      emit_element(element, data.elements[i]);
    }
    // The +1 is each element's comma. For example, three texts of 100 bytes give 256 + 3 × 101 =
    // 559.
    size += text.size() + 1;
  }
  std::string out;
  out.reserve(size);
  json::TextSink sink(out);
  // The members of emit(BoardData) with the element texts spliced in.
  sink.begin_object();
  sink.key("board"), emit(sink, data.board);
  sink.key("elements");
  sink.begin_array();
  for (std::size_t i = 0; i < element_texts.size(); ++i) {
    // The texts bypass the sink and go straight into out, so the separating commas are written
    // here by hand.
    if (i) out += ',';
    out += element_texts[i];
  }
  sink.end_array();
  if (data.viewport) sink.key("viewport"), emit(sink, *data.viewport);
  sink.end_object();
  return out;
}

void write_board_json(const Board& board, std::string& out) {
  json::TextSink sink(out);
  emit(sink, board);
}

json::Value to_json(const Board& board) { return emit_value(board); }
json::Value to_json(const BoardSettings& settings) { return emit_value(settings); }
json::Value to_json(const BackgroundColors& colors) { return emit_value(colors); }
json::Value to_json(const ViewportState& viewport) { return emit_value(viewport); }
json::Value to_json(const BoardData& data) { return emit_value(data); }

json::Value board_to_json_value(const Board& board) { return json::sorted_generic(to_json(board)); }
json::Value board_settings_to_json_value(const BoardSettings& settings) {
  return json::sorted_generic(to_json(settings));
}

}  // namespace plixta::records
