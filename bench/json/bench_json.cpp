// Reading (strict, into typed records) and writing (compact) a board file of
// 10,000 mixed elements, each beside a plain parse and dump of the same bytes
// by a general-purpose JSON library in the same run.
//   read_typed / plain_parse  should stay below 2
//   write_compact / plain_dump should stay below 1.5
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "records/board.hpp"

namespace {

using namespace plixta::records;

// Fields vary with i so the file mixes present and absent optional fields. locked appears on every
// 7th element, opacity on every 3rd, and a rotation of 15 on every 5th.
Element head(int i) {
  Element e;
  e.id = "element-" + std::to_string(i) + "-4f1c2a9e-8d3b";
  e.x = i * 13.25 - 5000;
  e.y = (i % 97) * 41.5;
  e.width = 120 + i % 300;
  e.height = 80.5 + i % 200;
  e.rotation = (i % 5 == 0) ? 15.0 : 0.0;
  e.z_index = i;
  if (i % 7 == 0) e.locked = true;
  if (i % 3 == 0) e.opacity = 0.75;
  e.sync_version = 1 + i % 4;
  e.synced = i % 2 == 0;
  return e;
}

BoardData make_board(int count) {
  BoardData data;
  data.board.id = "board-0f6e7c1d";
  data.board.name = "Benchmark board";
  data.board.created_at = "2026-01-02T03:04:05.123+00:00";
  data.board.updated_at = "2026-01-02T03:04:06.456+00:00";
  data.board.settings = BoardSettings{BackgroundColors{"#FFFFFF", "#1E211B"}, "#D1D4EF", std::nullopt};
  data.board.sort_key = "a0";
  data.viewport = ViewportState{1.25, -320.5, 118.0};
  for (int i = 0; i < count; ++i) {
    Element e = head(i);
    // i % 7 picks the element kind. Of 10,000 elements, kinds 0 to 3 get 1,429 each and kinds 4 to
    // 6 get 1,428 each.
    switch (i % 7) {
      case 0: {
        ImageFields f;
        f.src = "plixta-image://" + std::to_string(i) + "-3b1f.webp";
        f.original_width = 1920;
        f.original_height = 1080;
        f.thumbnail_src = "plixta-image://" + std::to_string(i) + "-3b1f_thumb.webp";
        // Only odd i among the image elements get a crop. For example, i = 7 gets one and i = 14
        // does not.
        if (i % 2) f.crop = CropRect{0.1, 0.05, 0.8, 0.9};
        e.fields = f;
        break;
      }
      case 1:
        e.fields = NoteFields{"Note " + std::to_string(i), "Some text that a note holds,\nwith two lines.", "#D1D4EF",
                              i % 4, std::nullopt};
        break;
      case 2: {
        TodoFields f;
        for (int k = 0; k < 4; ++k) f.items.push_back(TodoItem{"item-" + std::to_string(k), "Do thing " + std::to_string(k), k % 2 == 0, k % 3});
        f.title = "List";
        e.fields = f;
        break;
      }
      case 3: e.fields = SwatchFields{"#AABBCC", "Sky"}; break;
      case 4:
        e.fields = ColumnFields{"Column", {"element-1", "element-2", "element-3"}, 12, 16};
        break;
      case 5:
        e.fields = LinkFields{"url", std::nullopt, "https://example.com/page?id=" + std::to_string(i), "A link", std::nullopt};
        break;
      default: {
        ConnectorFields f;
        f.start_endpoint = AttachedEndpoint{"element-" + std::to_string(i - 1), "right"};
        f.end_endpoint = FreeEndpoint{i * 2.5, -i * 1.25};
        f.line_color = "#3B82F6";
        f.line_thickness = 2;
        f.line_type = "quadratic";
        f.control_point = ControlPoint{10.5, 20.25};
        e.fields = f;
        break;
      }
    }
    data.elements.push_back(std::move(e));
  }
  return data;
}

const std::string& board_text() {
  // Built once on first use and shared by all four benchmarks. The first call happens before each
  // timed loop, so building the board is never measured.
  static const std::string text = write_board_data_json(make_board(10000));
  return text;
}

void read_typed(benchmark::State& state) {
  const std::string& text = board_text();
  for (auto _ : state) {
    auto data = read_board_data(text);
    // Reports the reader's error text instead of silently timing a failed read.
    if (!data) state.SkipWithError(data.error().c_str());
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void plain_parse(benchmark::State& state) {
  const std::string& text = board_text();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void write_compact(benchmark::State& state) {
  // Assumes the written board reads back. The typed data is rebuilt once outside the loop, so only
  // writing is timed.
  const BoardData data = *read_board_data(board_text());
  for (auto _ : state) {
    std::string out = write_board_data_json(data);
    benchmark::DoNotOptimize(out);
  }
  // Counts bytes by the input text's size, the same figure plain_dump uses, so the two rates
  // compare like for like even if the outputs differ in length.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * board_text().size()));
}

void plain_dump(benchmark::State& state) {
  // Parsing happens once outside the loop, so only the dump is timed.
  const nlohmann::json j = nlohmann::json::parse(board_text());
  for (auto _ : state) {
    std::string out = j.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * board_text().size()));
}

BENCHMARK(read_typed)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(write_compact)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_dump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
