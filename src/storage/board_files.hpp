#pragma once
// Board files "board-{id}.json" in the boards/ folder of the active data
// folder: where they are, and their compact whole-file reads and writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/board.hpp"
#include "util/result.hpp"

namespace plixta::storage {

// boards/ of the active data folder, created when missing.
Result<std::filesystem::path> boards_dir();
// "board-{id}.json" inside `folder`, after the containment check.
Result<std::filesystem::path> board_file_path(const std::filesystem::path& folder, std::string_view board_id);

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
