// The record readers on arbitrary bytes: board files, element lists and cloud
// answers either read or refuse (with a position); what reads writes back to
// text that reads to an equal record; the lenient kind-field reader accepts
// any value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "records/board.hpp"
#include "records/cloud.hpp"
#include "records/element.hpp"

namespace {

// Aborting turns any broken property into a crash, which the driver saves as an artifact.
void require(bool ok) {
  if (!ok) std::abort();
}

// Only refusals are checked: their error text must name a place through " at line ".
template <class R>
void refused_with_place(const R& r) {
  if (!r) require(r.error().find(" at line ") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plixta;
  using namespace plixta::records;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto board = read_board_data(text);
  refused_with_place(board);
  if (board) {
    const std::string written = write_board_data_json(*board);
    auto back = read_board_data(written);
    // The board that was read back must equal the original, and writing it again must give
    // identical text, so the writer is stable.
    require(back && *back == *board);
    require(write_board_data_json(*back) == written);
    // The value form must read to the same board as the text form.
    auto from_value = read_board_data_from_value(to_json(*board));
    require(from_value && *from_value == *board);
    // Round-trips the board header by itself through its own value form.
    auto sorted = read_board_from_value(board_to_json_value(board->board));
    require(sorted && *sorted == board->board);
  }

  auto elements = read_element_list_json(text);
  refused_with_place(elements);
  if (elements) {
    // The list writer appends items without brackets, so they are added here to form readable
    // JSON.
    std::string written = "[";
    write_element_list_json(*elements, written);
    written += "]";
    auto back = read_element_list_json(written);
    require(back && *back == *elements);
  }

  auto boards = read_cloud_board(text);
  refused_with_place(boards);
  auto rows = read_cloud_element(text);
  refused_with_place(rows);
  if (rows) {
    for (const CloudElement& row : *rows) {
      // Fields are read only for rows whose type name matches a kind; the result is dropped,
      // because only the absence of a crash is checked.
      auto kind = match_element_type(row.element_type);
      if (kind) (void)read_element_kind_fields(*kind, row.data, row.x, row.y, row.width, row.height);
    }
  }

  if (auto value = json::parse(text)) {
    // Reads the same value as each of the kinds numbered 0 to 6, with a 1 by 1 box, whatever the
    // value really holds.
    for (int k = 0; k < 7; ++k) (void)read_element_kind_fields(static_cast<ElementKind>(k), *value, 0, 0, 1, 1);
    auto element = read_element(*value);
    if (element) {
      auto back = read_element(to_json(*element));
      require(back && *back == *element);
    }
    (void)read_board_from_value(*value);
    (void)read_connector_endpoint(*value);
    (void)read_todo_items(*value);
  }
  return 0;
}
