#pragma once
// Board files "board-{id}.json" in the boards/ folder of the active data
// folder: where they are, and their compact whole-file reads and writes.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "records/board.hpp"
#include "runtime/named_locks.hpp"
#include "util/result.hpp"

namespace plixta::storage {

// boards/ of the active data folder, created when missing.
Result<std::filesystem::path> boards_dir();
// "board-{id}.json" inside `folder`, after the containment check.
Result<std::filesystem::path> board_file_path(const std::filesystem::path& folder, std::string_view board_id);

// The one door for reading a board file in order to change it: `change` runs
// under the board's own lock, so two writers of one board (saves, patches,
// moves, the thumbnail migration, deletion) never interleave a read and a
// write, and the per-board caches a writer updates inside `change` describe
// the file it wrote. `change` waits on nothing else; it may take the index
// lock (the board lock comes first), never a second board lock.
template <class Change>
auto update_board_file(std::string_view board_id, Change&& change) -> decltype(change()) {
  std::lock_guard hold(runtime::board_lock(board_id));
  return change();
}

Result<records::BoardData> load_board_file(std::string_view board_id);

struct BoardFileError {
  enum class Kind { Corrupt, TooLarge, Failed };
  Kind kind = Kind::Failed;
  std::string message;
};
struct LoadedBoardFile {
  std::optional<records::BoardData> data;  // none: the file does not exist
  std::optional<BoardFileError> error;
};
LoadedBoardFile load_board_file_in(const std::filesystem::path& folder, std::string_view board_id);

Status write_board_file(const std::filesystem::path& folder, const records::BoardData& data);

}  // namespace plixta::storage
