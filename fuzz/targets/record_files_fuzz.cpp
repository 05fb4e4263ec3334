// The readers of boards.json, sync-state.json and offline_queue.json on arbitrary text: they never crash, a refusal names its place in the text,
// and whatever reads is written so that it reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cloud/offline_queue/offline_queue.hpp"
#include "json/json.hpp"
#include "storage/board_index.hpp"
#include "sync_state/sync_state.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

template <class R>
void refused_with_place(const R& r) {
  if (!r) require(r.error().find(" at line ") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plixta;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto list = storage::read_board_list(text);
  refused_with_place(list);
  if (list) {
    const std::string written = storage::board_list_to_pretty_json(*list);
    auto back = storage::read_board_list(written);
    require(back && storage::board_list_to_pretty_json(*back) == written);
  }

  auto state = sync_state::parse_sync_state(text);
  refused_with_place(state);
  if (state) {
    const std::string written = json::write_pretty(sync_state::to_json(*state));
    auto back = sync_state::parse_sync_state(written);
    require(back && json::write_pretty(sync_state::to_json(*back)) == written);
  }

  auto queue = cloud::offline_queue::read_offline_queue(text);
  refused_with_place(queue);
  if (queue) {
    const std::string written = cloud::offline_queue::write_offline_queue_json(*queue);
    auto back = cloud::offline_queue::read_offline_queue(written);
    require(back && cloud::offline_queue::write_offline_queue_json(*back) == written);
  }
  return 0;
}
