/*
 * Locates, reads and writes the board files of the boards folder. Every path passes the
 * containment check before any file access, and every read goes through the capped read.
 * load_board_file serves callers for whom a missing board is an error. load_board_file_in reports
 * a missing file as an empty result and sorts other failures into kinds. write_board_file replaces
 * the whole file atomically.
 */
#include "storage/board_files.hpp"

#include <fmt/format.h>

#include "files/atomic_write.hpp"
#include "security/validators.hpp"
#include "storage/file_access.hpp"
#include "user_data/user_data.hpp"

namespace plixta::storage {
namespace fs = std::filesystem;

Result<fs::path> boards_dir() { return user_data::boards_dir(); }

Result<fs::path> board_file_path(const fs::path& folder, std::string_view board_id) {
  // The file name is built from the id and then checked to stay inside `folder`, so an id with
  // path parts yields an error rather than a path elsewhere.
  return security::ensure_within_directory(folder, folder / fmt::format("board-{}.json", board_id));
}

Result<records::BoardData> load_board_file(std::string_view board_id) {
  PLIXTA_CHECK(security::validate_id(board_id, "board"));
  PLIXTA_TRY(fs::path folder, boards_dir());
  PLIXTA_TRY(fs::path path, board_file_path(folder, board_id));
  auto text = read_file_capped(path, "board file");
  if (!text) {
    if (text.error.kind == FileReadError::Kind::NotFound) return fail(fmt::format("Board not found: {}", board_id));
    return fail(text.error.message);
  }
  auto data = records::read_board_data(*text.value);
  if (!data) return fail(fmt::format("Failed to parse board file: {}", data.error()));
  return data;
}

LoadedBoardFile load_board_file_in(const fs::path& folder, std::string_view board_id) {
  using Kind = BoardFileError::Kind;
  auto failed = [](Kind kind, std::string message) { return LoadedBoardFile{std::nullopt, BoardFileError{kind, std::move(message)}}; };
  if (auto valid = security::validate_id(board_id, "board"); !valid) return failed(Kind::Failed, valid.error());
  auto path = board_file_path(folder, board_id);
  if (!path) return failed(Kind::Failed, path.error());
  auto text = read_file_capped(*path, "board file");
  if (!text) {
    switch (text.error.kind) {
      // A missing file is no error here: both members stay empty, which callers read as no board.
      case FileReadError::Kind::NotFound: return {};
      case FileReadError::Kind::TooLarge: return failed(Kind::TooLarge, text.error.message);
      case FileReadError::Kind::Io:
        // An I/O failure flagged as invalid data counts as corrupt; any other I/O failure is a
        // plain failure.
        return failed(text.error.invalid_data ? Kind::Corrupt : Kind::Failed, text.error.message);
    }
  }
  auto data = records::read_board_data(*text.value);
  if (!data) return failed(Kind::Corrupt, fmt::format("Failed to parse board file: {}", data.error()));
  return LoadedBoardFile{std::move(*data), std::nullopt};
}

Status write_board_file(const fs::path& folder, const records::BoardData& data) {
  PLIXTA_CHECK(security::validate_id(data.board.id, "board"));
  PLIXTA_TRY(fs::path path, board_file_path(folder, data.board.id));
  auto written = files::atomic_write(path, records::write_board_data_json(data));
  if (!written) return fail(written.error());
  return {};
}

}  // namespace plixta::storage
