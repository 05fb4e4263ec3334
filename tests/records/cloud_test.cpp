/*
 * Tests the readers for cloud rows, which arrive as a JSON array of board or element rows, and the
 * lenient reader that turns a row's data into an Element's kind fields. Row readers accept both
 * snake_case and camelCase names, refuse one field given under both spellings, and write camelCase
 * back. Kind fields never fail: a member of the wrong type or shape falls back to a default, and
 * some defaults come from the element's geometry. Inline data URLs over a size limit are swapped
 * for a fixed placeholder image.
 */
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "records/cloud.hpp"

namespace plixta::records {
namespace {

// Drops the position suffix; when there is none, rfind gives npos and the whole text is kept.
std::string strip_place(const std::string& error) { return error.substr(0, error.rfind(" at line ")); }

TEST(CloudBoardRows, ReadBothKeySpellings) {
  // deleted_at and created_at are not CloudBoard fields, so they are skipped.
  auto snake = read_cloud_board(R"([{"id":"b","name":"n","sync_version":3,"updated_at":"t","deleted_at":null,"created_at":"x"}])");
  auto camel = read_cloud_board(R"([{"id":"b","name":"n","syncVersion":3,"updatedAt":"t"}])");
  ASSERT_TRUE(snake) << snake.error();
  ASSERT_TRUE(camel) << camel.error();
  ASSERT_EQ(snake->size(), 1u);
  EXPECT_EQ(*snake, *camel);
  const CloudBoard& b = snake->front();
  EXPECT_FALSE(b.synced);
  EXPECT_FALSE(b.parent_id || b.sort_key || b.zoom || b.is_template || b.cloud_id || b.user_id);

  auto full = read_cloud_board(
      R"([{"id":"b","cloud_id":"c","name":"n","sync_version":-1,"synced":true,"user_id":"u","updated_at":"t",)"
      R"("parent_id":"p","sort_key":"a0","zoom":2,"pan_x":1.5,"pan_y":-3,"is_template":null}])");
  ASSERT_TRUE(full) << full.error();
  std::string out;
  write_cloud_board_json(full->front(), out);
  // A null is_template is written as absent, and whole numbers in floating-point members get a .0.
  EXPECT_EQ(out, R"({"id":"b","cloudId":"c","name":"n","syncVersion":-1,"synced":true,"userId":"u","updatedAt":"t",)"
                 R"("parentId":"p","sortKey":"a0","zoom":2.0,"panX":1.5,"panY":-3.0})");
  auto empty = read_cloud_board(" [ ] ");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CloudBoardRows, Refusals) {
  struct Case {
    const char* body;
    const char* error;
  };
  // panX and pan_x are one field, so a row with both counts as a duplicate, named in its camelCase
  // spelling. Boards have no default syncVersion, so leaving it out is refused.
  const Case cases[] = {
      {R"([{"id":"b","name":"n","sync_version":1,"updated_at":"t","panX":1,"pan_x":2}])", "duplicate field `panX`"},
      {R"([{"id":"b","name":"n","sync_version":1,"syncVersion":1,"updated_at":"t"}])", "duplicate field `syncVersion`"},
      {R"([{"id":"b","name":"n","sync_version":2147483648,"updated_at":"t"}])",
       "invalid value: integer `2147483648`, expected i32"},
      {R"([{"id":"b","name":"n","sync_version":2.0,"updated_at":"t"}])",
       "invalid type: floating point `2.0`, expected i32"},
      {R"([{"id":"b","name":"n","sync_version":1,"updated_at":"t","synced":null}])",
       "invalid type: null, expected a boolean"},
      {R"([{"id":"b","name":"n","updated_at":"t"}])", "missing field `syncVersion`"},
      {R"([{"name":"n"}])", "missing field `id`"},
      {R"({"id":"b"})", "invalid type: map, expected a sequence"},
      {R"([5])", "invalid type: integer `5`, expected struct CloudBoard"},
      {R"([["b",null,"n",1]])", "invalid length 5, expected struct CloudBoard with 13 elements"},
      {R"([] [])", "trailing characters"},
  };
  for (const Case& c : cases) {
    auto rows = read_cloud_board(c.body);
    ASSERT_FALSE(rows) << c.body;
    EXPECT_EQ(strip_place(rows.error()), c.error) << c.body;
    // The original error must still have carried a position suffix.
    EXPECT_NE(rows.error().find(" at line 1 column "), std::string::npos);
  }
  // A positional row may stop after its twelfth entry, short of the 13 members.
  auto positional = read_cloud_board(R"([["b",null,"n",1,true,null,"t",null,null,null,null,null]])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_TRUE(positional->front().synced);
}

TEST(CloudElementRows, DefaultsAliasesAndData) {
  // data is kept as a generic value: its repeated b keeps the later 3 and its keys are sorted.
  // rotation, locked and syncVersion default to 0, false and 0.
  auto rows = read_cloud_element(
      R"([{"id":"e","board_id":"b","user_id":"u","element_type":"note","x":10,"y":1.5,"width":1,"height":2,)"
      R"("z_index":4,"data":{"title":"t","b":1,"a":2,"b":3}}])");
  ASSERT_TRUE(rows) << rows.error();
  const CloudElement& e = rows->front();
  EXPECT_EQ(e.rotation, 0.0);
  EXPECT_FALSE(e.locked);
  EXPECT_EQ(e.sync_version, 0);
  EXPECT_EQ(e.x, 10.0);
  // data in the generic form: keys sorted, the last of repeated keys kept
  EXPECT_EQ(json::write_compact(e.data), R"({"a":2,"b":3,"title":"t"})");
  std::string out;
  write_cloud_element_json(e, out);
  EXPECT_EQ(out, R"({"id":"e","boardId":"b","userId":"u","elementType":"note","x":10.0,"y":1.5,"width":1.0,"height":2.0,)"
                 R"("rotation":0.0,"zIndex":4,"locked":false,"data":{"a":2,"b":3,"title":"t"},"syncVersion":0})");

  auto null_data = read_cloud_element(
      R"([{"id":"e","boardId":"b","userId":"u","elementType":"x","x":0,"y":0,"width":0,"height":0,"zIndex":0,"data":null,"sync_version":2147483648}])");
  ASSERT_TRUE(null_data) << null_data.error();
  EXPECT_TRUE(null_data->front().data.is_null());
  EXPECT_EQ(null_data->front().sync_version, 2147483648);

  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {R"([{"id":"e","boardId":"b","userId":"u","elementType":"x","x":0,"y":0,"width":0,"height":0,"zIndex":0}])",
       "missing field `data`"},
      {R"([{"id":"e","boardId":"b","userId":"u","elementType":"x","x":0,"y":0,"width":0,"height":0,"z_index":3.5,"data":1}])",
       "invalid type: floating point `3.5`, expected i32"},
      {R"([{"id":"e","boardId":"b","userId":"u","elementType":"x","x":0,"y":0,"width":0,"height":0,"zIndex":1,"data":1,"sync_version":1.0}])",
       "invalid type: floating point `1.0`, expected i64"},
      {R"([["e","b","u","x",0,0,0,0]])", "invalid length 9, expected struct CloudElement with 15 elements"},
      {R"([["e","b","u","x",0,0,0,0,0,1,false,null,0]])", "invalid length 13, expected struct CloudElement with 15 elements"},
  };
  for (const Case& c : cases) {
    auto r = read_cloud_element(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(strip_place(r.error()), c.error) << c.body;
  }
  // Fifteen entries are accepted, where eight or thirteen were not.
  auto positional = read_cloud_element(R"([["e","b","u","x",0,0,0,0,0,1,false,null,0,null,null]])");
  EXPECT_TRUE(positional) << positional.error();
}

// Reads kind fields from JSON text. The last four arguments act as the element's x, y, width and
// height, as the image and connector defaults below show.
Element lenient(ElementKind kind, const char* data) {
  auto v = json::parse(data);
  EXPECT_TRUE(v) << data;
  return read_element_kind_fields(kind, *v, 10, 20, 100, 50);
}

TEST(CloudKindFields, NeverFailAndTakeTheRoadsDefaults) {
  // A null data gives the kind's default fields and no opacity.
  Element note = lenient(ElementKind::Note, "null");
  EXPECT_EQ(*note.as<NoteFields>(), NoteFields{});
  EXPECT_FALSE(note.opacity);

  // The crop lacks a height and is dropped, the numeric opacity is kept and the string mirroredX
  // is ignored. The missing original sizes come from width 100 and height 50.
  Element image = lenient(ElementKind::Image, R"({"src":"s","crop":{"x":0,"y":0,"width":1},"opacity":1,"mirroredX":"yes"})");
  EXPECT_EQ(image.as<ImageFields>()->original_width, 100.0);
  EXPECT_EQ(image.as<ImageFields>()->original_height, 50.0);
  EXPECT_FALSE(image.as<ImageFields>()->crop);
  EXPECT_EQ(image.opacity, 1.0);
  EXPECT_FALSE(image.mirrored_x);

  // A non-string linkType falls back to url, but an empty string is kept; the swatch color behaves
  // the same way with #000000.
  EXPECT_EQ(lenient(ElementKind::Link, R"({"linkType":5})").as<LinkFields>()->link_type, "url");
  EXPECT_EQ(lenient(ElementKind::Link, R"({"linkType":""})").as<LinkFields>()->link_type, "");
  EXPECT_EQ(lenient(ElementKind::Swatch, "{}").as<SwatchFields>()->color, "#000000");
  EXPECT_EQ(lenient(ElementKind::Swatch, R"({"color":""})").as<SwatchFields>()->color, "");
  EXPECT_EQ(lenient(ElementKind::Note, R"({"opacity":"0.5"})").opacity, std::nullopt);

  // One non-string child empties the whole children list; padding and titleFontSize fall back to 0
  // and 16.
  const ColumnFields column = *lenient(ElementKind::Column, R"({"children":["a",1]})").as<ColumnFields>();
  EXPECT_TRUE(column.children.empty());
  EXPECT_EQ(column.padding, 0.0);
  EXPECT_EQ(column.title_font_size, 16.0);

  // One item without an id empties the whole list. Indent is rounded half away from zero, so 1.5
  // gives 2.
  EXPECT_TRUE(lenient(ElementKind::Todo, R"({"items":[{"id":"a","text":"","completed":true},{"text":""}]})")
                  .as<TodoFields>()
                  ->items.empty());
  EXPECT_EQ(lenient(ElementKind::Todo, R"({"items":[{"id":"a","text":"","completed":true,"indent":1.5}]})")
                .as<TodoFields>()
                ->items.at(0)
                .indent,
            2);

  struct Slot {
    const char* data;
    std::optional<std::int64_t> slot;
    std::optional<std::string> roadmap;
  };
  // colorSlotIndex is kept only as an integer, negative allowed, so 3.0 and "3" are dropped.
  // roadmapRef needs RM- followed by at least three digits.
  for (const Slot& c : {Slot{R"({"colorSlotIndex":3})", 3, {}}, Slot{R"({"colorSlotIndex":-1})", -1, {}},
                        Slot{R"({"colorSlotIndex":3.0})", {}, {}}, Slot{R"({"colorSlotIndex":"3"})", {}, {}},
                        Slot{R"({"roadmapRef":"RM-123"})", {}, "RM-123"}, Slot{R"({"roadmapRef":"RM-12"})", {}, {}}}) {
    const NoteFields f = *lenient(ElementKind::Note, c.data).as<NoteFields>();
    EXPECT_EQ(f.color_slot_index, c.slot) << c.data;
    EXPECT_EQ(f.roadmap_ref, c.roadmap) << c.data;
  }

  const ConnectorFields conn =
      *lenient(ElementKind::Connector, R"({"startEndpoint":{"kind":"attached","elementId":"e"},"endEndpoint":{"kind":"attached","elementId":"e","anchor":"top"}})")
           .as<ConnectorFields>();
  // An attached endpoint without an anchor falls back to a free one at the element's x and y of
  // 10, 20; one with an anchor is kept.
  EXPECT_EQ(conn.start_endpoint, ConnectorEndpoint(FreeEndpoint{10, 20}));
  EXPECT_EQ(conn.end_endpoint, ConnectorEndpoint(AttachedEndpoint{"e", "top"}));
  const ConnectorFields bare = *lenient(ElementKind::Connector, "[1]").as<ConnectorFields>();
  EXPECT_EQ(bare.start_endpoint, ConnectorEndpoint(FreeEndpoint{10, 20}));
  // With no usable endpoints, the end goes to the far corner: 10 + 100 and 20 + 50 give (110, 70).
  EXPECT_EQ(bare.end_endpoint, ConnectorEndpoint(FreeEndpoint{110, 70}));
}

TEST(CloudKindFields, OversizedInlineSourcesBecomeThePlaceholder) {
  // The placeholder is a fixed 118-byte PNG data URL.
  EXPECT_EQ(kPlaceholderImageDataUrl.size(), 118u);
  EXPECT_TRUE(kPlaceholderImageDataUrl.starts_with("data:image/png;base64,iVBORw0KGgo"));
  // The prefix adds 5 bytes, so big is one byte over kMaxInlineDataUrlBytes and limit is exactly
  // at it; only big is replaced. The prefix test is case-sensitive, so upper is kept, and text
  // shorter than the prefix passes through.
  const std::string big = "data:" + std::string(kMaxInlineDataUrlBytes + 1 - 5, 'A');
  const std::string limit = "data:" + std::string(kMaxInlineDataUrlBytes - 5, 'A');
  const std::string upper = "DATA:" + std::string(kMaxInlineDataUrlBytes + 1 - 5, 'A');
  EXPECT_EQ(replace_oversized_data_url(big), kPlaceholderImageDataUrl);
  EXPECT_EQ(replace_oversized_data_url(limit), limit);
  EXPECT_EQ(replace_oversized_data_url(upper), upper);
  EXPECT_EQ(replace_oversized_data_url("dat"), "dat");

  json::Object data{{"src", big}, {"thumbnailSrc", big}, {"originalSrc", big}, {"title", big}};
  Element image = read_element_kind_fields(ElementKind::Image, json::Value(data), 0, 0, 1, 1);
  const ImageFields& f = *image.as<ImageFields>();
  EXPECT_EQ(f.src, kPlaceholderImageDataUrl);
  EXPECT_EQ(f.thumbnail_src, std::string(kPlaceholderImageDataUrl));
  EXPECT_EQ(f.original_src, std::string(kPlaceholderImageDataUrl));
  EXPECT_EQ(f.title->size(), big.size());  // only the source fields
  // Link preview images follow the same size rule.
  Element link = read_element_kind_fields(ElementKind::Link, json::Value(json::Object{{"previewImageSrc", big}}), 0, 0, 1, 1);
  EXPECT_EQ(link.as<LinkFields>()->preview_image_src, std::string(kPlaceholderImageDataUrl));
}

}  // namespace
}  // namespace plixta::records
