#pragma once
// Removing what a data folder still holds of boards already taken out of its
// `boards.json`: their files and caches, the images only they used, and their
// entries in the offline queue and in the pending operations of the sync
// state. Never deletes an image a surviving board may still use.
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace plixta::board_purge {

struct PurgeReport {
  std::vector<std::pair<std::string, std::string>> boards_left;
  std::size_t images_deleted = 0;
  std::size_t unsafe_ids_skipped = 0;
  std::size_t queued_ops_dropped = 0;
  std::size_t pending_ops_dropped = 0;
  bool sweep_incomplete = false;
};

Result<PurgeReport> purge_boards(const std::filesystem::path& data_folder, const std::vector<std::string>& purge_ids,
                                 const std::vector<std::string>& survivor_ids,
                                 const std::vector<std::string>& extra_pending_ids);

// The image names a board file refers to (src, thumbnailSrc, previewImageSrc,
// each also by its part after the last slash); false when the file could not
// be read or parsed.
bool collect_board_image_references(const std::filesystem::path& board_file, std::set<std::string>& names);

}  // namespace plixta::board_purge
