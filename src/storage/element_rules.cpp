#include "storage/element_rules.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <re2/re2.h>

#include "security/validators.hpp"
#include "textutil/text.hpp"

namespace plixta::storage {
namespace {

using namespace records;

constexpr std::size_t kTitleLimit = 1'000;
constexpr std::size_t kNoteContentLimit = 50'000;
constexpr std::size_t kTodoItemLimit = 500;

const RE2& side_anchor() {
  // Matched whole, a side name then 1 to 15: "left-7" passes, while "left-0" and "left-16" do not.
  static const RE2 re("(top|right|bottom|left)-([1-9]|1[0-5])");
  return re;
}
const RE2& face_anchor() {
  // Two numbers, each 1 to 15, as in "face-3-12".
  static const RE2 re("face-([1-9]|1[0-5])-([1-9]|1[0-5])");
  return re;
}
const RE2& id_characters() {
  // The `+` needs at least one character, so an empty element id is refused.
  static const RE2 re("[a-zA-Z0-9_-]+");
  return re;
}

// The 12 fixed anchor names are compared before either pattern is tried.
constexpr std::array<std::string_view, 12> kNamedAnchors = {
    "top-left",     "top-center",  "top-right",   "right-top",   "right-center", "right-bottom",
    "bottom-right", "bottom-center", "bottom-left", "left-bottom", "left-center",  "left-top"};

// An absent optional text is left as it is.
void cut(std::optional<std::string>& text, std::size_t limit) {
  if (text) cut_to_code_points(*text, limit);
}

// Plain decimal, shortest round-trip, no exponent and no trailing ".0".
std::string plain_number(double v) {
  std::string s = fmt::format("{}", v);
  if (s.find('e') == std::string::npos) return s;
  s = fmt::format("{:f}", v);
  // Zeros are stripped only when there is a decimal point; without this check, "100" would lose
  // its integer zeros and become "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Copies the text and cuts the copy to at most `chars` code points.
std::string head_of(std::string_view text, std::size_t chars) {
  std::string s(text);
  cut_to_code_points(s, chars);
  return s;
}

// NaN and infinities are refused first; after that, values from -200000 to 200000 inclusive pass,
// so x = 250000 fails with "value 250000 is out of range".
Status check_position(const Element& e, std::string_view name, double v) {
  if (!std::isfinite(v)) return fail(fmt::format("Element '{}': {} must be a finite number", text::cut_for_message(e.id), name));
  if (v < -200000 || v > 200000)
    return fail(fmt::format("Element '{}': {} value {} is out of range (must be between {} and {})", text::cut_for_message(e.id), name,
                            plain_number(v), -200000, 200000));
  return {};
}

Status check_size(const Element& e, std::string_view name, double v) {
  // NaN fails the finiteness test, and zero or negative sizes are refused too; the bound is
  // inclusive, so 10000 passes and 10000.5 fails.
  if (!std::isfinite(v) || v <= 0) return fail(fmt::format("Element '{}': {} must be a positive finite number", text::cut_for_message(e.id), name));
  if (v > 10000)
    return fail(fmt::format("Element '{}': {} value {} exceeds maximum of {}", text::cut_for_message(e.id), name, plain_number(v), 10000));
  return {};
}

Status check_text(const Element& e, std::string_view label, std::string_view text) {
  // A single "<" or ">" anywhere in the text refuses it.
  if (text.find_first_of("<>") != std::string_view::npos)
    return fail(fmt::format("Element '{}': {} cannot contain < or > characters", text::cut_for_message(e.id), label));
  return {};
}

Status check_optional_text(const Element& e, std::string_view label, const std::optional<std::string>& text) {
  return text ? check_text(e, label, *text) : Status{};
}

bool valid_anchor(const std::string& anchor) {
  for (auto named : kNamedAnchors)
    if (anchor == named) return true;
  return RE2::FullMatch(anchor, side_anchor()) || RE2::FullMatch(anchor, face_anchor());
}

// Only attached endpoints are checked; any other endpoint alternative passes without a check.
Status check_endpoint(const Element& e, std::string_view name, const ConnectorEndpoint& end) {
  const auto* attached = std::get_if<AttachedEndpoint>(&end);
  if (!attached) return {};
  // The element id has to consist wholly of letters, digits, "_" or "-".
  if (!RE2::FullMatch(attached->element_id, id_characters()))
    return fail(fmt::format("Connector '{}': invalid {} elementId", text::cut_for_message(e.id), name));
  if (!valid_anchor(attached->anchor))
    return fail(fmt::format("Connector '{}': invalid {} anchor '{}'", text::cut_for_message(e.id), name, text::cut_for_message(attached->anchor)));
  return {};
}

// An absent choice passes; a present one must equal one of `allowed` exactly, case included.
Status check_choice(const Element& e, std::string_view name, const std::optional<std::string>& value,
                    std::initializer_list<std::string_view> allowed) {
  if (!value) return {};
  for (auto a : allowed)
    if (*value == a) return {};
  return fail(fmt::format("Connector '{}': invalid {} '{}'", text::cut_for_message(e.id), name, text::cut_for_message(*value)));
}

Status check_connector(const Element& e, const ConnectorFields& c) {
  PLIXTA_CHECK(check_endpoint(e, "startEndpoint", c.start_endpoint));
  PLIXTA_CHECK(check_endpoint(e, "endEndpoint", c.end_endpoint));
  // The message quotes at most the first 50 code points of the colour.
  if (c.line_color && !security::is_valid_hex_color(*c.line_color))
    return fail(fmt::format("{}: invalid {} '{}'", fmt::format("Element '{}'", text::cut_for_message(e.id)), "lineColor",
                            head_of(*c.line_color, 50)));
  PLIXTA_CHECK(check_choice(e, "dashStyle", c.dash_style, {"solid", "dashed", "dotted"}));
  PLIXTA_CHECK(check_choice(e, "arrowDirection", c.arrow_direction, {"none", "start", "end", "both"}));
  PLIXTA_CHECK(check_choice(e, "lineType", c.line_type, {"straight", "quadratic"}));
  return {};
}

}  // namespace

// A text already within the limit is left untouched.
void cut_to_code_points(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;  // fewer bytes than the limit means fewer code points too
  // The string keeps only the leading bytes that `truncate_code_points` reports for `limit` code
  // points.
  text.resize(text::truncate_code_points(text, limit).size());
}

void sanitize_element(Element& element) {
  std::visit(
      [](auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, ImageFields>) {
          cut(f.title, kTitleLimit);
        } else if constexpr (std::is_same_v<F, NoteFields>) {
          cut_to_code_points(f.title, kTitleLimit);
          cut_to_code_points(f.content, kNoteContentLimit);
        } else if constexpr (std::is_same_v<F, TodoFields>) {
          cut(f.title, kTitleLimit);
          // Items past the 500th are dropped from the end of the list.
          if (f.items.size() > kTodoItemLimit) f.items.resize(kTodoItemLimit);
          for (auto& item : f.items) {
            cut_to_code_points(item.text, kTitleLimit);
            // Only an indent that is present is clamped: 5 becomes 3 and -1 becomes 0.
            if (item.indent) item.indent = std::clamp<std::int64_t>(*item.indent, 0, 3);
          }
        } else if constexpr (std::is_same_v<F, SwatchFields>) {
          cut(f.title, kTitleLimit);
          // An invalid swatch colour is replaced with grey, not refused.
          if (!security::is_valid_hex_color(f.color)) f.color = "#808080";
        } else if constexpr (std::is_same_v<F, ColumnFields>) {
          cut_to_code_points(f.title, kTitleLimit);
        } else if constexpr (std::is_same_v<F, LinkFields>) {
          cut_to_code_points(f.label, kTitleLimit);
        } else if constexpr (std::is_same_v<F, ConnectorFields>) {
          cut(f.label, kTitleLimit);
        }
      },
      element.fields);
}

// Checks run in the order x, y, width, height, rotation, then the fields of the element's kind.
Status validate_element(const Element& e) {
  PLIXTA_CHECK(check_position(e, "x", e.x));
  PLIXTA_CHECK(check_position(e, "y", e.y));
  PLIXTA_CHECK(check_size(e, "width", e.width));
  PLIXTA_CHECK(check_size(e, "height", e.height));
  // The range is written as a negated conjunction so that NaN fails too, because both comparisons
  // are false for NaN.
  if (!(e.rotation >= 0 && e.rotation <= 360))
    return fail(fmt::format("Element '{}': rotation must be between 0 and 360", text::cut_for_message(e.id)));
  return std::visit(
      [&](const auto& f) -> Status {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, ImageFields>) {
          return check_optional_text(e, "title", f.title);
        } else if constexpr (std::is_same_v<F, NoteFields>) {
          PLIXTA_CHECK(check_text(e, "title", f.title));
          return check_text(e, "content", f.content);
        } else if constexpr (std::is_same_v<F, TodoFields>) {
          for (const auto& item : f.items) PLIXTA_CHECK(check_text(e, "todo item text", item.text));
          return {};
        } else if constexpr (std::is_same_v<F, ColumnFields>) {
          return check_text(e, "title", f.title);
        } else if constexpr (std::is_same_v<F, LinkFields>) {
          PLIXTA_CHECK(check_text(e, "label", f.label));
          // A link with no target board passes once its label passes.
          if (!f.target_board_id) return {};
          auto valid = security::validate_id(*f.target_board_id, "target_board");
          if (!valid) return fail(fmt::format("Invalid targetBoardId in link '{}': {}", head_of(e.id, 50), valid.error()));
          return {};
        } else if constexpr (std::is_same_v<F, ConnectorFields>) {
          PLIXTA_CHECK(check_optional_text(e, "label", f.label));
          return check_connector(e, f);
        } else {
          // Kinds without a branch, swatches among them, have no checks of their own beyond
          // geometry.
          return {};
        }
      },
      e.fields);
}

}  // namespace plixta::storage
