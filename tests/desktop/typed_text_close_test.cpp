// The whole application in the real window, driven as a user would: a fresh
// data folder, the first-run choice of an empty board, a note or a to-do
// typed into with real key events from the X test extension, and the
// window closed by the window manager's close message while the editor is
// still open, straight away or after the page reloaded right after the last
// key. What was typed must be in the board file afterwards.
#include <ostream>
#include <string>
#include <vector>

#include "app_window.hpp"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace plixta {
namespace {

using namespace app_window;

std::vector<std::string> item_texts(const json::Value& todo) {
  std::vector<std::string> texts;
  const json::Value* items = todo.find("items");
  if (items == nullptr || items->if_array() == nullptr) return texts;
  for (const json::Value& item : *items->if_array()) {
    const json::Value* text = item.find("text");
    texts.push_back(text != nullptr && text->if_string() != nullptr ? *text->if_string() : "");
  }
  return texts;
}

// T with the pointer on the canvas makes a to-do with its first item
// focused; Enter adds the second, and the board is saved with both before the
// second is typed into, so that what is typed then lives only in the editor.
bool type_into_todo(Driver& d) {
  auto centre = d.canvas_centre();
  if (!centre) return false;
  d.move_to(d.on_screen(centre->first, centre->second));
  d.press(XK_t);
  if (!d.wait_until("the new to-do's first item has the focus",
                    "document.activeElement?.getAttribute('aria-label') === 'Todo item 1'"))
    return false;
  d.type("milk\n");
  if (!d.wait_until("the second item has the focus",
                    "document.activeElement?.getAttribute('aria-label') === 'Todo item 2'"))
    return false;
  if (!d.wait_for_board_file("the to-do is saved with its two items", [](const json::Value& b) {
        const json::Value* todo = first_element(b, "todo");
        return todo != nullptr && item_texts(*todo) == std::vector<std::string>{"milk", ""};
      }))
    return false;
  d.type("eggs");
  return d.wait_until("the second item shows what was typed", "document.activeElement?.value === 'eggs'");
}

// One line: the note keeps its height, so nothing but the open editor holds
// the text when the window closes.
const std::string kNoteText = "Pack the tent and the map";

// N makes a note (saved a moment later); a double-click inside it opens its editor.
bool type_into_note(Driver& d) {
  auto centre = d.canvas_centre();
  if (!centre) return false;
  d.move_to(d.on_screen(centre->first, centre->second));
  d.press(XK_n);
  auto board = d.wait_for_board_file("the new note is saved",
                                     [](const json::Value& b) { return first_element(b, "note") != nullptr; });
  if (!board) return false;
  const json::Value* view = board->find("viewport");
  if (view == nullptr || number(*view->find("zoom")) != 1 || number(*view->find("panX")) != 0 ||
      number(*view->find("panY")) != 0)
    return d.failed("the new board is not shown at zoom 1 around its origin: " + json::write_compact(*board));
  const json::Value* note = first_element(*board, "note");
  const double x = centre->first + number(*note->find("x")) + 40;
  const double y = centre->second + number(*note->find("y")) + 20;
  // Nothing of the page (a panel, a tip) lies over the note where it is clicked.
  if (d.page("document.elementFromPoint(" + std::to_string(x) + ", " + std::to_string(y) + ")?.tagName") !=
      std::optional<std::string>("\"CANVAS\""))
    return d.failed("something covers the new note on the canvas");
  d.edited_at = std::pair{x, y};
  d.move_to(d.on_screen(x, y));
  d.double_click();
  if (!d.wait_until("the note editor has the focus",
                    "document.activeElement?.getAttribute('data-testid') === 'note-editor'"))
    return false;
  d.type(kNoteText);
  return d.wait_until("the note editor shows what was typed",
                      "document.activeElement?.value === " + js_string(kNoteText));
}

// The page reloads right after the last key, with the editor still open;
// once the board is open again, a note's editor opened the same way shows
// what was typed.
bool reload_at_once(Driver& d) {
  d.reload_page();
  // The old page still shows its open editor; the new one opens none.
  if (!d.wait_until("the page has loaded again",
                    "document.readyState === 'complete' && !document.querySelector("
                    "'[data-testid=\"note-editor\"], [data-testid=\"todo-editor\"]')"))
    return false;
  if (!d.wait_until("the board is open again", kBoardOpen)) return false;
  if (!d.edited_at) return true;
  d.move_to(d.on_screen(d.edited_at->first, d.edited_at->second));
  d.double_click();
  if (!d.wait_until("the note editor has the focus again",
                    "document.activeElement?.getAttribute('data-testid') === 'note-editor'"))
    return false;
  if (d.page("document.activeElement.value") != std::optional<std::string>(js_string(kNoteText)))
    return d.failed("after the reload the note shows " + d.page("document.activeElement.value").value_or("nothing"));
  return true;
}


std::string note_text(const json::Value& note) {
  const json::Value* content = note.find("content");
  return content != nullptr && content->if_string() != nullptr ? *content->if_string() : "";
}

std::string todo_text(const json::Value& todo) {
  std::string text;
  for (const std::string& item : item_texts(todo)) text += (text.empty() ? "" : "\n") + item;
  return text;
}

struct Editor {
  const char* type;
  bool (*edit)(Driver&);
  std::string (*saved_text)(const json::Value&);
  std::string typed;  // for a to-do: its items, one a line
};

void PrintTo(const Editor& editor, std::ostream* out) { *out << editor.type; }

class TypedTextOnClose : public ::testing::TestWithParam<Editor>, protected PrivateXServer {
 protected:
  void SetUp() override { start_x_server(); }
};

// The run ended normally and its board file holds what was typed.
void expect_typed_text_saved(const Closed& run, const Editor& editor) {
  ASSERT_EQ(run.exit_code, 0) << (run.exit_code == kDriverFailed ? "the driver gave up, for the reason printed above" : "");
  ASSERT_TRUE(run.board.has_value());
  const json::Value* element = first_element(*run.board, editor.type);
  ASSERT_NE(element, nullptr) << json::write_compact(*run.board);
  EXPECT_EQ(editor.saved_text(*element), editor.typed);
}

TEST_P(TypedTextOnClose, IsSavedWhenTheWindowClosesWithTheEditorOpen) {
  const Editor& editor = GetParam();
  expect_typed_text_saved(run_app(editor.type, editor.edit), editor);
}

// The same with a reload of the page right after the last key: the board
// shows the text once it is open again, and the file holds it.
TEST_P(TypedTextOnClose, IsKeptWhenThePageReloadsWithTheEditorOpen) {
  const Editor& editor = GetParam();
  expect_typed_text_saved(run_app(std::string(editor.type) + "-reload", editor.edit, reload_at_once), editor);
}

// The to-do's "eggs" was only in the open editor when the window closed.
INSTANTIATE_TEST_SUITE_P(Editors, TypedTextOnClose,
                         ::testing::Values(Editor{"note", type_into_note, note_text, kNoteText},
                                           Editor{"todo", type_into_todo, todo_text, "milk\neggs"}),
                         [](const ::testing::TestParamInfo<Editor>& info) { return std::string(info.param.type); });

}  // namespace
}  // namespace plixta
