#pragma once
// Which image files a board file uses, read from the board file as a plain
// JSON value (a file the typed reader refuses still yields its references):
// the `src` and `thumbnailSrc` of image elements and the `previewImageSrc` of
// links, each also by its part after the last "/", so a cloud storage path
// and the bare file name of the same picture match alike.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/result.hpp"

namespace plixta::image_refs {

using ReferenceSet = std::unordered_set<std::string>;

// The text, and its part after the last "/" when that part is not empty.
void add_image_ref(ReferenceSet& refs, std::string_view text);
// "Cleanup aborted: failed to parse board {}: {}", "Cleanup aborted: board {} has no elements array".
Status collect_image_refs_from_json(std::string_view board_file, std::string_view board_id, ReferenceSet& refs);
// Reads "board-{id}.json" of each id in `boards_folder` and adds its
// references; every id is tried. False when an id was unsafe or a file could
// not be read or scanned (each logged as a warning).
bool scan_board_image_refs(const std::filesystem::path& boards_folder, const std::vector<std::string>& board_ids,
                           ReferenceSet& refs);

}  // namespace plixta::image_refs
