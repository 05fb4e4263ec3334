#pragma once
// The save road of a board: one core routine for whole saves and element
// patches (header checks, element repair and validation, unsynced marks,
// stale-write guard, compact board file, caches, index entry), board
// creation, and the reads of `get_board` / `list_boards`.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "records/board.hpp"
#include "util/result.hpp"

namespace plixta::storage {

inline constexpr std::size_t kMaxElementsPerBoard = 10'000;

struct PatchInfo {
  std::vector<std::string> changed_ids;  // request order, repeats kept
  std::vector<std::string> removed_ids;
};

Status validate_board_name(std::string_view name);

// The element list of the board file on disk; a missing file gives [].
Result<std::vector<records::Element>> read_board_elements_on_disk(const std::filesystem::path& boards_folder,
                                                                  std::string_view board_id);
// An incoming image keeps the cloud storage paths the file on disk has.
void keep_on_disk_cloud_src(const records::Element& on_disk, records::Element& incoming);

// What a patch save hands to the element cache: the list as written and the
// compact text of each element in the file.
struct WrittenElements {
  std::vector<records::Element> elements;
  std::vector<std::string> texts;
};

// true: written; false: skipped because the file on disk is newer. In patch
// mode `element_texts` may hold, aligned with the elements, the compact text
// of unchanged elements as written before (empty where unknown); they are
// spliced into the file instead of being written anew. After a write,
// `written` (when given) receives the element list and texts as written.
Result<bool> write_board_data_validated(records::BoardData data, const std::filesystem::path& boards_folder,
                                        const std::filesystem::path& data_folder, const std::optional<PatchInfo>& patch,
                                        WrittenElements* written = nullptr,
                                        std::vector<std::string> element_texts = {});
Result<bool> save_board_task(records::BoardData data, const std::filesystem::path& boards_folder,
                             const std::filesystem::path& data_folder);
Result<bool> save_elements_patch_task(records::Board board, std::vector<records::Element> changed,
                                      std::vector<std::string> removed_ids,
                                      std::optional<records::ViewportState> viewport,
                                      const std::filesystem::path& boards_folder,
                                      const std::filesystem::path& data_folder);

// Resolves the active folders and saves a whole board.
Result<bool> save_board_data(records::BoardData data);
Result<records::Board> create_board(std::string name, bool is_template);

// Old todo content turned into one item, missing element sync members added.
bool migrate_todo_elements(json::Value& elements);
bool ensure_board_sync_fields(json::Object& element);

Result<std::vector<records::Board>> list_boards();
Result<records::BoardData> get_board(std::string_view board_id);

}  // namespace plixta::storage
