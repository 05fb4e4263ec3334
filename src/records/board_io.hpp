/*
 * Declares the board readers that take an explicit Duplicates mode, and defines the emit templates
 * behind every board writer, for any Sink with object, array, key and scalar calls. Each emitter
 * writes members in declaration order. Optional strings and booleans go through emit_opt, and a
 * nested optional record is written only when present.
 */
#pragma once
// Shared inside src/records: board readers with an explicit treatment of
// repeated keys, and the emitters of the board records.
#include "json/emit.hpp"
#include "json/read.hpp"
#include "records/board.hpp"
#include "records/element_io.hpp"

namespace plixta::records {

Result<BackgroundColors> read_background_colors(const json::Value& value, json::Duplicates dup);
Result<BoardSettings> read_board_settings(const json::Value& value, json::Duplicates dup);
Result<ViewportState> read_viewport(const json::Value& value, json::Duplicates dup);
Result<Board> read_board(const json::Value& value, json::Duplicates dup);
Result<BoardData> read_board_data(const json::Value& value, json::Duplicates dup);

template <class Sink>
void emit(Sink& s, const BackgroundColors& c) {
  s.begin_object();
  emit_opt(s, "light", c.light);
  emit_opt(s, "dark", c.dark);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const BoardSettings& settings) {
  s.begin_object();
  // The key and the nested object sit in one if statement, joined by the comma operator, so an
  // absent background writes neither.
  if (settings.background_color) s.key("backgroundColor"), emit(s, *settings.background_color);
  emit_opt(s, "defaultNoteColor", settings.default_note_color);
  emit_opt(s, "defaultTodoColor", settings.default_todo_color);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const ViewportState& v) {
  s.begin_object();
  s.key("zoom"), s.f64(v.zoom);
  s.key("panX"), s.f64(v.pan_x);
  s.key("panY"), s.f64(v.pan_y);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const Board& b) {
  s.begin_object();
  s.key("id"), s.str(b.id);
  s.key("name"), s.str(b.name);
  s.key("createdAt"), s.str(b.created_at);
  s.key("updatedAt"), s.str(b.updated_at);
  if (b.settings) s.key("settings"), emit(s, *b.settings);
  emit_opt(s, "parentId", b.parent_id);
  emit_opt(s, "isCollapsed", b.is_collapsed);
  // syncVersion and synced are always written, so a syncVersion that was absent and read as 1
  // comes back out explicitly as 1.
  s.key("syncVersion"), s.i64(b.sync_version);
  s.key("synced"), s.boolean(b.synced);
  emit_opt(s, "cloudId", b.cloud_id);
  emit_opt(s, "userId", b.user_id);
  emit_opt(s, "isTemplate", b.is_template);
  emit_opt(s, "sortKey", b.sort_key);
  emit_opt(s, "placementPending", b.placement_pending);
  s.end_object();
}

template <class Sink>
void emit(Sink& s, const BoardData& d) {
  s.begin_object();
  s.key("board"), emit(s, d.board);
  s.key("elements");
  s.begin_array();
  for (const Element& e : d.elements) emit_element(s, e);
  s.end_array();
  if (d.viewport) s.key("viewport"), emit(s, *d.viewport);
  s.end_object();
}

}  // namespace plixta::records
