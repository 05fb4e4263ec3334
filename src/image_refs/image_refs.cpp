/*
 * Gathers the image references of boards into one set. scan_board_image_refs reads each board file
 * and collect_image_refs_from_json pulls the image fields from its elements. add_image_ref stores
 * each value together with its last path part.
 */
#include "image_refs/image_refs.hpp"

#include <fmt/format.h>

#include "json/json.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "storage/file_access.hpp"

namespace plixta::image_refs {

void add_image_ref(ReferenceSet& refs, std::string_view text) {
  if (text.empty()) return;
  refs.emplace(text);
  const std::size_t slash = text.rfind('/');
  // Example: "users/u1/pic.png" adds itself and "pic.png"; "dir/" adds only itself, since nothing
  // follows its slash.
  if (slash != std::string_view::npos && slash + 1 < text.size()) refs.emplace(text.substr(slash + 1));
}

Status collect_image_refs_from_json(std::string_view board_file, std::string_view board_id, ReferenceSet& refs) {
  auto value = json::parse(board_file);
  if (!value) return fail(fmt::format("Cleanup aborted: failed to parse board {}: {}", board_id, value.error()));
  const json::Value* elements = value->find("elements");
  if (!elements || !elements->is_array()) return fail(fmt::format("Cleanup aborted: board {} has no elements array", board_id));
  for (const json::Value& element : *elements->if_array()) {
    const json::Value* type = element.find("type");
    // Elements without a string type are skipped instead of failing the scan.
    if (!type || !type->if_string()) continue;
    auto add = [&](std::string_view key) {
      const json::Value* v = element.find(key);
      if (v && v->if_string()) add_image_ref(refs, *v->if_string());
    };
    if (*type->if_string() == "image") {
      add("src");
      add("thumbnailSrc");
    } else if (*type->if_string() == "link") {
      add("previewImageSrc");
    }
  }
  return {};
}

bool scan_board_image_refs(const std::filesystem::path& boards_folder, const std::vector<std::string>& board_ids,
                           ReferenceSet& refs) {
  bool complete = true;
  for (const auto& id : board_ids) {
    // The id is checked before it becomes part of a file name.
    if (auto valid = security::validate_id(id, "board"); !valid) {
      log::warn("user_data", "Refusing to scan a board with an unsafe id: {}", valid.error());
      complete = false;
      continue;
    }
    const std::string name = fmt::format("board-{}.json", id);
    auto text = storage::read_file_capped(boards_folder / name, name);
    // A read failure becomes a Status, so read and parse failures take the same warning path, and
    // the loop goes on with the next id.
    Status scanned = text ? collect_image_refs_from_json(*text.value, id, refs) : Status(fail(text.error.message));
    if (!scanned) {
      log::warn("user_data", "Could not scan board {} for image references: {}", id, scanned.error());
      complete = false;
    }
  }
  return complete;
}

}  // namespace plixta::image_refs
