#pragma once
// The board index `boards.json` of a data folder: its record, reader, the
// indented writer, and the one door through which every change of the file
// goes, so that no writer loses another's entry.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "records/board.hpp"
#include "util/result.hpp"

namespace plixta::storage {

struct MigrationRecord {
  std::string from;
  std::string to;
  std::string timestamp;
  bool success = false;
};

struct CloudMetadataBaseline {
  std::string name;
  std::optional<std::string> parent_id;
};

// The schema a new index is written at; older files are brought up to it
// by the start-up migration.
inline constexpr std::string_view kCurrentIndexVersion = "0.5.0";

struct BoardList {
  std::string version = "0.2.0";  // what a file without `version` reads as
  std::vector<records::Board> boards;
  std::optional<std::string> last_migration;
  std::optional<std::vector<MigrationRecord>> migration_history;
  std::map<std::string, CloudMetadataBaseline> cloud_metadata_baselines;
};

// The reading contract of the file: objects or the positional array form,
// known keys given twice refused (entries as strictly as board files), a
// baseline id given twice keeping the later entry. Errors of the text reader
// end with the place where reading stopped.
Result<BoardList> read_board_list(std::string_view text);
Result<BoardList> read_board_list_value(const json::Value& value);
std::string board_list_to_pretty_json(const BoardList& list);

// The one door for changing `boards.json` of `data_folder`: reads it (the
// capped read; `std::nullopt` when the file is missing), lets `change` edit
// the list, and writes it back when `change` answers true (the list must then
// hold a value). The index lock is held from the read to the write, so no
// writer loses another's entry; `change` waits on nothing. Failures of the
// read and of `change` pass up as they are; a failed write answers
// `write_failure` with atomic_write's text in place of "{}".
using BoardListChange = std::function<Result<bool>(std::optional<BoardList>& list)>;
Status update_board_list(const std::filesystem::path& data_folder, const BoardListChange& change,
                         std::string_view write_failure = "{}");

// The index path of the active data folder.
Result<std::filesystem::path> board_index_path();
// The list of the active folder; a missing file gives a fresh "0.4.0" list.
Result<BoardList> load_board_list();
// Writes the active folder's index in board order for the current user.
Status save_board_list(const BoardList& list);

// Reads an index through the capped read; `std::nullopt` when the file is missing.
Result<std::optional<BoardList>> read_board_list_file(const std::filesystem::path& path);
Status write_board_list_file(const std::filesystem::path& path, const BoardList& list);

}  // namespace plixta::storage
