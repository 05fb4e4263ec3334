#include <gtest/gtest.h>

#include "json/json.hpp"
#include "records/element.hpp"

namespace plixta::records {
namespace {

// The members every kind needs, shared by the rows below; each kind adds its own members after
// these.
constexpr const char* kSwatchHead = R"("id":"s","x":1,"y":2,"width":3,"height":4,"zIndex":1)";

// A complete swatch object; extra is spliced in after color so a test can add or repeat members.
std::string swatch(const std::string& extra) {
  return std::string("{\"type\":\"swatch\",") + kSwatchHead + ",\"color\":\"#fff\"" + extra + "}";
}

// Wraps one element in a list so it goes through the text reader, with its duplicate check and
// error positions.
Result<Element> read_one(const std::string& text) {
  auto list = read_element_list_json("[" + text + "]");
  if (!list) return fail(list.error());
  return std::move(list->front());
}

// Errors of one element, with the " at line … column …" suffix removed.
std::string error_of(const std::string& text) {
  auto e = read_one(text);
  if (e) return "accepted";
  std::string error = e.error();
  return error.substr(0, error.rfind(" at line "));
}

TEST(ElementRead, RefusalsUseTheSharedTexts) {
  struct Case {
    std::string text;
    const char* error;
  };
  const std::string note_head = std::string(R"({"type":"note",)") + kSwatchHead;
  // The error comes from the first fault met. A repeated x is reported as a duplicate, not as a
  // string where a number belongs, and member names are case-sensitive, so Color leaves color
  // missing.
  const Case cases[] = {
      {"\"swatch\"", "invalid type: string \"swatch\", expected internally tagged enum Element"},
      {"null", "invalid type: null, expected internally tagged enum Element"},
      {std::string("{") + kSwatchHead + "}", "missing field `type`"},
      {R"({"type":"swatch","type":"swatch"})", "duplicate field `type`"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"type":"Note"})",
       "unknown variant `Note`, expected one of `image`, `note`, `todo`, `swatch`, `column`, `link`, `connector`"},
      {swatch(R"(,"zIndex":2)"), "duplicate field `zIndex`"},
      {swatch(R"(,"title":"a","title":"a")"), "duplicate field `title`"},
      {R"({"type":"swatch","color":"#fff"})", "missing field `id`"},
      {R"({"type":"swatch","id":"s","y":1,"width":1,"height":1,"zIndex":1})", "missing field `x`"},
      {std::string(R"({"type":"swatch",)") + kSwatchHead + R"(,"Color":"#fff"})", "missing field `color`"},
      {std::string(R"({"type":"swatch","id":"s","x":1,"y":2,"width":3,"height":4,"zIndex":3.0,"color":"#fff"})"),
       "invalid type: floating point `3.0`, expected i32"},
      {std::string(R"({"type":"swatch","id":"s","x":1,"y":2,"width":3,"height":4,"zIndex":3000000000,"color":"#fff"})"),
       "invalid value: integer `3000000000`, expected i32"},
      {swatch(R"(,"rotation":null)"), "invalid type: null, expected f64"},
      {swatch(R"(,"syncVersion":null)"), "invalid type: null, expected i32"},
      {swatch(R"(,"synced":null)"), "invalid type: null, expected a boolean"},
      {swatch(R"(,"locked":1)"), "invalid type: integer `1`, expected a boolean"},
      {swatch(R"(,"x":"1")"), "duplicate field `x`"},
      {note_head + R"(,"title":5,"content":""})", "invalid type: integer `5`, expected a string"},
      {note_head + R"(,"title":"t"})", "missing field `content`"},
      {note_head + R"(,"title":"t","content":"","color":3})", "invalid type: integer `3`, expected a string"},
      {std::string(R"({"type":"todo",)") + kSwatchHead + R"(,"content":"old","completed":false})", "missing field `items`"},
      {std::string(R"({"type":"todo",)") + kSwatchHead + R"(,"items":{}})", "invalid type: map, expected a sequence"},
      {std::string(R"({"type":"todo",)") + kSwatchHead + R"(,"items":[{"id":"a","text":"b"}]})", "missing field `completed`"},
      {std::string(R"({"type":"todo",)") + kSwatchHead + R"(,"items":[{"id":"a","text":"b","completed":"no"}]})",
       "invalid type: string \"no\", expected a boolean"},
      {std::string(R"({"type":"todo",)") + kSwatchHead + R"(,"items":["a"]})",
       "invalid type: string \"a\", expected struct TodoItem"},
      {std::string(R"({"type":"image",)") + kSwatchHead + R"(,"originalWidth":1,"originalHeight":1})", "missing field `src`"},
      {std::string(R"({"type":"image",)") + kSwatchHead + R"(,"src":"","originalWidth":1,"originalHeight":1,"crop":{"x":0,"y":0,"width":1}})",
       "missing field `height`"},
      {std::string(R"({"type":"image",)") + kSwatchHead + R"(,"src":"","originalWidth":1,"originalHeight":1,"crop":"all"})",
       "invalid type: string \"all\", expected struct CropRect"},
      {std::string(R"({"type":"column",)") + kSwatchHead + R"(,"title":"","children":["a",1],"padding":0,"titleFontSize":1})",
       "invalid type: integer `1`, expected a string"},
      {std::string(R"({"type":"column",)") + kSwatchHead + R"(,"title":"","children":"a","padding":0,"titleFontSize":1})",
       "invalid type: string \"a\", expected a sequence"},
      {std::string(R"({"type":"link",)") + kSwatchHead + R"(,"linkType":"url"})", "missing field `label`"},
      {std::string(R"({"type":"connector",)") + kSwatchHead + R"(,"startEndpoint":{"kind":"free","x":0,"y":0}})",
       "missing field `endEndpoint`"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":{"kind":"free","x":0},"endEndpoint":{"kind":"free","x":0,"y":0}})",
       "missing field `y`"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":{"kind":"floating"},"endEndpoint":null})",
       "unknown variant `floating`, expected `attached` or `free`"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":{"x":0,"y":0},"endEndpoint":null})",
       "missing field `kind`"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":{"kind":"free","kind":"free","x":0,"y":0},"endEndpoint":null})",
       "duplicate field `kind`"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":{"kind":2,"x":0,"y":0},"endEndpoint":null})",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":{"kind":"free","x":0,"y":0},"endEndpoint":null})",
       "invalid type: null, expected internally tagged enum ConnectorEndpoint"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":{"kind":"attached","elementId":"e","anchor":"top"},"endEndpoint":[1,5,6],"controlPoint":{"x":1}})",
       "missing field `y`"},
      {std::string(R"({"type":"connector",)") + kSwatchHead +
           R"(,"startEndpoint":[1,5,6],"endEndpoint":[1,5,6],"controlPoint":[1]})",
       "invalid length 1, expected struct ControlPoint with 2 elements"},
  };
  // In the connector rows, the start endpoint fails before endEndpoint is looked at. [1,5,6] is
  // the array form of a free endpoint, variant index 1, at (5, 6).
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(ElementRead, ErrorsCarryThePlaceAfterTheElement) {
  auto list = read_element_list_json("[\n  " + swatch("") + ",\n  {\"type\":\"Note\"}\n]");
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().ends_with(" at line 3 column 17")) << list.error();
  // One bad element fails the whole list.
  auto two_good_one_bad = read_element_list_json("[" + swatch("") + "," + swatch("") + R"(,{"type":"swatch"}])");
  ASSERT_FALSE(two_good_one_bad);
  EXPECT_TRUE(two_good_one_bad.error().starts_with("missing field `id` at line 1 column "));
}

TEST(ElementRead, TagAnywhereDefaultsAndUnknownKeys) {
  // The tag comes last, and unknown members, including ZIndex with its different case, are
  // skipped; the result equals the plain swatch.
  auto last = read_one(std::string("{") + kSwatchHead + R"(,"color":"#fff","url":"x","ZIndex":4,"nested":{"a":[1]},"type":"swatch"})");
  ASSERT_TRUE(last) << last.error();
  auto first = read_one(swatch(""));
  ASSERT_TRUE(first);
  EXPECT_EQ(*last, *first);
  EXPECT_EQ(last->rotation, 0.0);
  EXPECT_EQ(last->sync_version, 1);
  EXPECT_FALSE(last->synced);
  std::string out;
  append_element_json(out, *last);
  // The writer puts type first, then the shared members, the kind members and the sync members,
  // with rotation, syncVersion and synced filled in from their defaults.
  EXPECT_EQ(out, R"({"type":"swatch","id":"s","x":1.0,"y":2.0,"width":3.0,"height":4.0,"rotation":0.0,"zIndex":1,"color":"#fff","syncVersion":1,"synced":false})");

  // locked and opacity accept null as absent, while rotation, syncVersion and synced refuse it.
  auto nulls = read_one(swatch(R"(,"locked":null,"opacity":null)"));
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->locked);
  EXPECT_FALSE(nulls->opacity);
}

TEST(ElementRead, TolerantFieldsNeverFail) {
  struct Case {
    std::string extra;  // members added to a note
    std::optional<bool> mirrored_x;
    std::optional<std::int64_t> slot;
    std::optional<std::string> roadmap;
  };
  // mirroredX is kept only as a real boolean, and colorSlotIndex only as an integer that fits in
  // 64 bits. roadmapRef is kept only as upper-case RM- and three to six digits, with nothing
  // around them. Anything else reads as absent, and the element still loads.
  const Case cases[] = {
      {R"(,"mirroredX":true)", true, {}, {}},
      {R"(,"mirroredX":"true")", {}, {}, {}},
      {R"(,"mirroredX":1)", {}, {}, {}},
      {R"(,"mirroredX":null)", {}, {}, {}},
      {R"(,"colorSlotIndex":2)", {}, 2, {}},
      {R"(,"colorSlotIndex":-1)", {}, -1, {}},
      {R"(,"colorSlotIndex":2.0)", {}, {}, {}},
      {R"(,"colorSlotIndex":2.5)", {}, {}, {}},
      {R"(,"colorSlotIndex":"2")", {}, {}, {}},
      {R"(,"colorSlotIndex":9223372036854775808)", {}, {}, {}},
      {R"(,"roadmapRef":"RM-123")", {}, {}, "RM-123"},
      {R"(,"roadmapRef":"RM-123456")", {}, {}, "RM-123456"},
      {R"(,"roadmapRef":"RM-12")", {}, {}, {}},
      {R"(,"roadmapRef":"RM-1234567")", {}, {}, {}},
      {R"(,"roadmapRef":"rm-123")", {}, {}, {}},
      {R"(,"roadmapRef":"RM-12a")", {}, {}, {}},
      {R"(,"roadmapRef":" RM-123")", {}, {}, {}},
  };
  for (const Case& c : cases) {
    auto e = read_one(std::string(R"({"type":"note",)") + kSwatchHead + R"(,"title":"","content":"")" + c.extra + "}");
    ASSERT_TRUE(e) << c.extra << ": " << e.error();
    EXPECT_EQ(e->mirrored_x, c.mirrored_x) << c.extra;
    EXPECT_EQ(e->as<NoteFields>()->color_slot_index, c.slot) << c.extra;
    EXPECT_EQ(e->as<NoteFields>()->roadmap_ref, c.roadmap) << c.extra;
  }

  struct Indent {
    const char* value;
    std::optional<std::int64_t> indent;
  };
  // indent is rounded half away from zero, so 2.5 gives 3 and -0.5 gives -1. Huge values saturate
  // at the 64-bit limits, and a string or null reads as absent.
  const Indent indents[] = {{"1.5", 2},  {"-1.5", -2}, {"2.4", 2},   {"-0.5", -1}, {"7", 7},
                            {"2.5", 3},  {"-2.5", -3}, {"\"1\"", {}}, {"null", {}},
                            {"1e300", INT64_MAX}, {"-1e300", INT64_MIN}};
  for (const Indent& c : indents) {
    auto e = read_one(std::string(R"({"type":"todo",)") + kSwatchHead + R"(,"items":[{"id":"a","text":"","completed":false,"indent":)" +
                      c.value + "}]}");
    ASSERT_TRUE(e) << c.value;
    EXPECT_EQ(e->as<TodoFields>()->items.at(0).indent, c.indent) << c.value;
  }

  // A swatch title of the wrong type is dropped, unlike a note title, which is refused.
  auto swatch_title = read_one(swatch(R"(,"title":5)"));
  ASSERT_TRUE(swatch_title);
  EXPECT_FALSE(swatch_title->as<SwatchFields>()->title);
}

TEST(ElementRead, KindSpecificForms) {
  auto image = read_one(std::string(R"({"type":"image",)") + kSwatchHead +
                        R"(,"src":"","originalWidth":1,"originalHeight":1,"parentColumn":null,"crop":null,"isPlaceholder":true})");
  ASSERT_TRUE(image) << image.error();
  std::string out;
  append_element_json(out, *image);
  // A null parentColumn is written back as null, while a null crop is left out.
  EXPECT_EQ(out, R"({"type":"image","id":"s","x":1.0,"y":2.0,"width":3.0,"height":4.0,"rotation":0.0,"zIndex":1,"src":"","originalWidth":1.0,"originalHeight":1.0,"parentColumn":null,"isPlaceholder":true,"syncVersion":1,"synced":false})");

  auto link = read_one(std::string(R"({"type":"link",)") + kSwatchHead + R"(,"linkType":"ftp","label":""})");
  ASSERT_TRUE(link);
  // linkType takes any string, not just a fixed set of values.
  EXPECT_EQ(link->as<LinkFields>()->link_type, "ftp");
  EXPECT_FALSE(link->as<LinkFields>()->url);

  // Endpoints: tag anywhere, extra keys skipped, integer variant index,
  // array form.
  auto conn = read_one(std::string(R"({"type":"connector",)") + kSwatchHead +
                       R"(,"startEndpoint":{"anchor":"top","x":1,"y":2,"elementId":"e","kind":"attached"},)"
                       R"("endEndpoint":{"kind":1,"x":3,"y":4},"controlPoint":[5,6],"dashStyle":"zigzag"})");
  ASSERT_TRUE(conn) << conn.error();
  const auto& f = *conn->as<ConnectorFields>();
  EXPECT_EQ(f.start_endpoint, ConnectorEndpoint(AttachedEndpoint{"e", "top"}));
  EXPECT_EQ(f.end_endpoint, ConnectorEndpoint(FreeEndpoint{3, 4}));
  EXPECT_EQ(f.control_point, (ControlPoint{5, 6}));
  EXPECT_EQ(f.dash_style, "zigzag");
  // Array form: the tag first, then the variant's members in order.
  auto free_array = read_connector_endpoint(*json::parse(R"(["free",1,2])"));
  ASSERT_TRUE(free_array);
  EXPECT_EQ(*free_array, ConnectorEndpoint(FreeEndpoint{1, 2}));
  auto short_attached = read_connector_endpoint(*json::parse(R"(["attached","e"])"));
  ASSERT_FALSE(short_attached);
  // The length in the message counts only the entries after the tag.
  EXPECT_EQ(short_attached.error(), "invalid length 1, expected struct variant ConnectorEndpoint::Attached with 2 elements");
  EXPECT_EQ(read_connector_endpoint(*json::parse("[]")).error(), "missing field `kind`");
  EXPECT_EQ(read_connector_endpoint(*json::parse(R"({"kind":"Attached"})")).error(),
            "unknown variant `Attached`, expected `attached` or `free`");

  // A three-entry array is accepted with indent absent; two entries are not.
  auto item = read_todo_item(*json::parse(R"(["a","b",false])"));
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->indent);
  EXPECT_EQ(read_todo_item(*json::parse(R"(["a","b"])")).error(),
            "invalid length 2, expected struct TodoItem with 4 elements");
}

TEST(ElementRead, PositionalElements) {
  struct Case {
    std::string text;
    const char* error;  // nullptr: accepted
  };
  // After the tag, entries hold the members in order. A swatch may stop once color is given and
  // take defaults for the rest. Stopping earlier, or adding a sixteenth entry, is refused with the
  // texts shown, and an empty array has no tag.
  const Case cases[] = {
      {R"(["swatch","s",1,2,3,4,0,1,null,null,"#fff"])", nullptr},
      {R"(["swatch","s",1,2,3,4,0,1,null,null,"#fff",true,null,"t",2,true])", nullptr},
      {R"(["swatch","s",1,2,3,4,0,1,null,null])", "invalid length 9, expected struct variant Element::Swatch with 15 elements"},
      {R"(["swatch","s",1,2,3,4,0,1,null,null,"#fff",true,null,"t",2,true,1])",
       "invalid length 16, expected 15 elements in sequence"},
      {R"(["column","c",1,2,3,4,0,1,null,null,"t",[],0])",
       "invalid length 12, expected struct variant Element::Column with 17 elements"},
      {R"(["link","l",1,2,3,4,0,1,null,null,"url",null,null,"x"])",
       "invalid length 13, expected struct variant Element::Link with 18 elements"},
      {R"(["link","l",1,2,3,4,0,1,null,null,"url",null,null,"x",null])", nullptr},
      {"[]", "missing field `type`"},
  };
  for (const Case& c : cases) {
    auto e = read_element(*json::parse(c.text));
    if (!c.error) {
      EXPECT_TRUE(e) << c.text << ": " << e.error();
    } else {
      ASSERT_FALSE(e) << c.text;
      EXPECT_EQ(e.error(), c.error) << c.text;
    }
  }
  // A full row sets the trailing members, so mirroredX, title, syncVersion and synced come from
  // their positions.
  auto full = read_element(*json::parse(R"(["swatch","s",1,2,3,4,0,1,null,null,"#fff",true,null,"t",2,true])"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->sync_version, 2);
  EXPECT_EQ(full->mirrored_x, true);
  EXPECT_EQ(full->as<SwatchFields>()->title, "t");
}

TEST(ElementRead, ValueRoadTakesTheLastOfRepeatedKeys) {
  // The parsed value keeps the later color, so the value reader yields #000 where the text reader
  // refuses.
  auto v = json::parse(swatch(R"(,"color":"#000","type":"swatch")"));
  ASSERT_TRUE(v);
  auto e = read_element(*v);
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->as<SwatchFields>()->color, "#000");
  EXPECT_EQ(error_of(swatch(R"(,"color":"#000")")), "duplicate field `color`");
}

TEST(ElementWrite, ListFormAndValueFormAgree) {
  // An empty items list is written rather than left out, and the list writer and to_json must
  // produce the same bytes.
  auto list = read_element_list_json("[" + swatch(R"(,"opacity":0.25,"mirroredY":false)") + "," +
                                     std::string(R"({"type":"todo",)") + kSwatchHead + R"(,"items":[]})" + "]");
  ASSERT_TRUE(list) << list.error();
  // write_element_list_json emits comma-separated elements without brackets, so the test adds
  // them; an empty list writes nothing.
  std::string out = "[";
  write_element_list_json(*list, out);
  out += "]";
  json::Array values;
  for (const Element& e : *list) values.push_back(to_json(e));
  EXPECT_EQ(out, json::write_compact(json::Value(values)));
  EXPECT_NE(out.find(R"("items":[])"), std::string::npos);
  std::string empty;
  write_element_list_json({}, empty);
  EXPECT_EQ(empty, "");
  auto back = read_element_list_json(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *list);
}

}  // namespace
}  // namespace plixta::records
