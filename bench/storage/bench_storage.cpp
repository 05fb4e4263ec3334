// The save road and the open road of a 10,000-element board, each beside its
// bare file cost measured in the same run:
//   save_elements_patch (one element changed) / atomic_write of the same bytes  target below 2
//   get_board / plain read + strict parse of the same file                      target below 2
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "files/atomic_write.hpp"
#include "records/board.hpp"
#include "storage/board_files.hpp"
#include "storage/board_save.hpp"
#include "user_data/user_data.hpp"

namespace {

namespace fs = std::filesystem;
using namespace plixta;

// The number of notes written into the board, so every save and open measured below works on a
// file holding that many elements.
constexpr int kElements = 10'000;
const std::string kBoardId = "bench-board";

// Derives a distinct position and stacking order from i while size and body text stay fixed; for
// example, i = 4321 gives x = 321, y = 432 and z_index = 4321.
records::Element note(int i, std::string title) {
  records::Element e;
  e.id = "element-" + std::to_string(i);
  e.x = i % 1000;
  e.y = i / 10;
  e.width = 120;
  e.height = 80;
  e.z_index = i;
  e.fields = records::NoteFields{std::move(title), "Some text that a note holds,\nwith two lines.", "#D1D4EF",
                                 std::nullopt, std::nullopt};
  return e;
}

// Returns a fresh header with fixed timestamps on each call; the patch benchmark passes it every
// iteration, so the header matches the one saved during setup.
records::Board header() {
  records::Board b;
  b.id = kBoardId;
  b.name = "Benchmark board";
  b.created_at = "2026-01-02T03:04:05.123+00:00";
  b.updated_at = "2026-01-02T03:04:06.456+00:00";
  return b;
}

// Makes a per-process temporary root, points XDG_DATA_HOME at it and saves the full board once.
// Later paths are then asked of the storage layer, so the benchmarks touch the very files that
// save produced; the destructor deletes the whole root.
struct Setup {
  fs::path root;
  fs::path boards;
  fs::path data;
  fs::path board_file;
  Setup() {
    root = fs::temp_directory_path() / ("plixta-bench-storage-" + std::to_string(::getpid()));
    // Clears anything left by an earlier run that had the same process id, so the board always
    // starts fresh.
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    records::BoardData data_in{header(), {}, records::ViewportState{1, 0, 0}};
    for (int i = 0; i < kElements; ++i) data_in.elements.push_back(note(i, "Note " + std::to_string(i)));
    // Every benchmark depends on this file, so a failed save ends the process instead of measuring
    // nothing.
    if (!storage::save_board_data(data_in)) std::abort();
    // Both directories are resolved after setenv and the save, so they lie under the temporary
    // root; the dereferences assume both lookups succeed.
    boards = *storage::boards_dir();
    data = *user_data::current_data_dir();
    // The file name is built by hand here and must match what the storage layer writes, or
    // file_size and read_file below meet a missing file.
    board_file = boards / ("board-" + kBoardId + ".json");
  }
  ~Setup() { fs::remove_all(root); }
};

// A function-local static is built by whichever benchmark runs first and shared by all of them, so
// the board is written once per process.
Setup& setup() {
  static Setup s;
  return s;
}

// Reads raw bytes; a missing file yields an empty string rather than an error, which the parse
// benchmark then reports as a failure.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_SaveElementsPatchOneChange(benchmark::State& state) {
  auto& s = setup();
  int n = 0;
  for (auto _ : state) {
    // The title changes on each iteration ("Changed 0", "Changed 1", …), so every patch really
    // alters element 42 instead of re-saving identical content.
    auto written = storage::save_elements_patch_task(header(), {note(42, "Changed " + std::to_string(n++))}, {},
                                                     records::ViewportState{1, 0, 0}, s.boards, s.data);
    // The outer check catches an error and the inner one a save that wrote nothing; either marks
    // the run as failed.
    if (!written || !*written) state.SkipWithError("patch save failed");
  }
  // Bytes per second use the board size after the last patch, so they are comparable with the
  // atomic-write figure.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(s.board_file)));
}

void BM_AtomicWriteSameBytes(benchmark::State& state) {
  auto& s = setup();
  // Copies the exact saved board bytes, so the bare write handles the same amount of data as the
  // patch save.
  std::string bytes = read_file(s.board_file);
  // A separate name keeps this reference write from overwriting the board file the other
  // benchmarks read.
  fs::path target = s.boards / "reference.json";
  for (auto _ : state)
    if (!files::atomic_write(target, bytes)) state.SkipWithError("atomic write failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_GetBoard(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    // Opens by board id through the storage layer, while the parse benchmark goes straight to the
    // known path.
    auto board = storage::get_board(kBoardId);
    if (!board) state.SkipWithError("get_board failed");
    benchmark::DoNotOptimize(board);
  }
}

void BM_PlainReadAndStrictParse(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto data = records::read_board_data(read_file(s.board_file));
    if (!data) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(data);
  }
}

// Reading alone, so the parse cost can be separated from the file cost.
void BM_PlainRead(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(read_file(s.board_file));
}

BENCHMARK(BM_SaveElementsPatchOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicWriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetBoard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndStrictParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
