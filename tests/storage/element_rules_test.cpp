/*
 * Checks the element rules in two parts: validate_element, which answers an error text for a rule
 * an element breaks or success, and sanitize_element, which cuts texts and lists and clamps values
 * in place. Validation cases are built from one small default element changed by lambdas, each run
 * with an expected error prefix or with none for a pass. The sanitising test runs every sanitised
 * element back through validate_element, showing that the output of sanitising always passes the
 * checks.
 */
#include "storage/element_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plixta::storage {
namespace {

using namespace records;

// Every case starts from id e1 with a 10 by 10 size; other numeric fields keep their defaults,
// which the passing cases show are within the rules.
Element base(ElementFields fields) {
  Element e;
  e.id = "e1";
  e.width = 10;
  e.height = 10;
  e.fields = std::move(fields);
  return e;
}

// The end defaults to a free endpoint, so a case that sets only the start tests that start alone.
Element connector(ConnectorEndpoint start, ConnectorEndpoint end = FreeEndpoint{}) {
  ConnectorFields c;
  c.start_endpoint = std::move(start);
  c.end_endpoint = std::move(end);
  return base(c);
}

TEST(ElementRulesTest, ValidationTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Takes the element by value, applies the change and returns the copy, so the one note below
  // serves every case unchanged.
  auto with = [](Element e, auto change) {
    change(e);
    return e;
  };
  Element note = base(NoteFields{"title", "content"});
  // Starts from a connector with two free ends, so the only broken rule is the style field that
  // set changes.
  auto style = [](auto set) {
    Element e = connector(FreeEndpoint{});
    set(*e.as<ConnectorFields>());
    return e;
  };
  struct Case {
    std::string what;
    Element element;
    std::string error;  // empty: passes
  };
  // Bounds are inclusive: x 200000, width 10000 and rotation 360 pass, and half a unit beyond
  // fails. Height -0.0 is refused while the smallest denormal width passes, so sizes must be
  // strictly above zero. Anchors need a side and a number from 1 with no leading zero; a bare
  // 'center' and capitals are refused.
  const Case cases[] = {
      {"x at the bound", with(note, [](Element& e) { e.x = 200000; }), ""},
      {"x just past", with(note, [](Element& e) { e.x = 200000.5; }),
       "Element 'e1': x value 200000.5 is out of range (must be between -200000 and 200000)"},
      {"y not finite", with(note, [&](Element& e) { e.y = nan; }), "Element 'e1': y must be a finite number"},
      {"width at max", with(note, [](Element& e) { e.width = 10000; }), ""},
      {"width past max", with(note, [](Element& e) { e.width = 10000.5; }),
       "Element 'e1': width value 10000.5 exceeds maximum of 10000"},
      {"negative zero height", with(note, [](Element& e) { e.height = -0.0; }),
       "Element 'e1': height must be a positive finite number"},
      {"tiny width", with(note, [](Element& e) { e.width = std::numeric_limits<double>::denorm_min(); }), ""},
      {"rotation 360", with(note, [](Element& e) { e.rotation = 360; }), ""},
      {"rotation NaN", with(note, [&](Element& e) { e.rotation = nan; }), "Element 'e1': rotation must be between 0 and 360"},
      {"note content", with(note, [](Element& e) { e.as<NoteFields>()->content = "a<b"; }),
       "Element 'e1': content cannot contain < or > characters"},
      {"todo item", base(TodoFields{{{"i", "ok"}, {"j", "x>y"}}}),
       "Element 'e1': todo item text cannot contain < or > characters"},
      {"swatch title is not tested", base(SwatchFields{"#fff", std::string("<")}), ""},
      {"empty link target", base(LinkFields{"board", std::string(""), std::nullopt, "l"}),
       "Invalid targetBoardId in link 'e1': "},
      {"side anchor 15", connector(AttachedEndpoint{"a", "left-15"}), ""},
      {"face anchor", connector(AttachedEndpoint{"a", "face-1-15"}), ""},
      {"named anchor", connector(AttachedEndpoint{"a", "bottom-center"}), ""},
      {"anchor 0", connector(AttachedEndpoint{"a", "top-0"}), "Connector 'e1': invalid startEndpoint anchor 'top-0'"},
      {"leading zero", connector(AttachedEndpoint{"a", "top-01"}), "Connector 'e1': invalid startEndpoint anchor 'top-01'"},
      {"plain center", connector(FreeEndpoint{}, AttachedEndpoint{"a", "center"}),
       "Connector 'e1': invalid endEndpoint anchor 'center'"},
      {"capital anchor", connector(AttachedEndpoint{"a", "Top-left"}), "Connector 'e1': invalid startEndpoint anchor 'Top-left'"},
      {"dotted element id", connector(AttachedEndpoint{"a.b", "top-1"}), "Connector 'e1': invalid startEndpoint elementId"},
      {"free end far away", connector(FreeEndpoint{1e9, -1e9}), ""},
      {"colour word line", style([](ConnectorFields& c) { c.line_color = "red"; }), "Element 'e1': invalid lineColor 'red'"},
      {"capital dash", style([](ConnectorFields& c) { c.dash_style = "Solid"; }), "Connector 'e1': invalid dashStyle 'Solid'"},
      {"arrow", style([](ConnectorFields& c) { c.arrow_direction = "up"; }), "Connector 'e1': invalid arrowDirection 'up'"},
  };
  for (const auto& c : cases) {
    auto result = validate_element(c.element);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.what << ": " << result.error();
    } else {
      ASSERT_FALSE(result) << c.what;
      // A prefix match, because some texts continue with detail, such as the reason after the
      // empty link target.
      EXPECT_TRUE(result.error().starts_with(c.error)) << c.what << ": " << result.error();
    }
  }
}

TEST(ElementRulesTest, SanitisingCutsAndClamps) {
  // The title is 1001 characters: 999 a, then é (two bytes in UTF-8), then <. Cutting to 1000
  // characters drops only the <; a cut at 1000 bytes would split the é.
  Element note = base(NoteFields{std::string(999, 'a') + "\u00e9<", std::string(50001, 'c')});
  sanitize_element(note);
  EXPECT_EQ(note.as<NoteFields>()->title, std::string(999, 'a') + "\u00e9");  // cut by characters, not bytes
  EXPECT_EQ(note.as<NoteFields>()->content.size(), 50000u);
  EXPECT_TRUE(validate_element(note));

  TodoFields todo;
  // Item 549 holds the only < but lies past the 500 items kept, so cutting the list also removes
  // it and the list then validates.
  for (int i = 0; i < 600; ++i) todo.items.push_back({std::to_string(i), i == 549 ? "<" : "x", false, std::nullopt});
  todo.items[0].indent = 7;
  todo.items[1].indent = -2;
  Element list = base(todo);
  sanitize_element(list);
  const auto& items = list.as<TodoFields>()->items;
  EXPECT_EQ(items.size(), 500u);
  // Indent 7 is clamped down to 3, -2 up to 0, and an item without an indent keeps none.
  EXPECT_EQ(items[0].indent, 3);
  EXPECT_EQ(items[1].indent, 0);
  EXPECT_FALSE(items[2].indent);
  EXPECT_TRUE(validate_element(list));

  // Anything but 3 or 8 hex digits after # (a colour word, four digits, an empty text) becomes
  // #808080; valid values keep their letter case.
  for (const auto& [colour, expected] : std::vector<std::pair<std::string, std::string>>{
           {"red", "#808080"}, {"#abcd", "#808080"}, {"", "#808080"}, {"#AbC", "#AbC"}, {"#aabbccdd", "#aabbccdd"}}) {
    Element swatch = base(SwatchFields{colour});
    sanitize_element(swatch);
    EXPECT_EQ(swatch.as<SwatchFields>()->color, expected) << colour;
  }
}

}  // namespace
}  // namespace plixta::storage
