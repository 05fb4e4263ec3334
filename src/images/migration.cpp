/*
 * Gives each image element that lacks a thumbnail one, in three passes under a process-wide lock.
 * The first pass reads the board index and each board file to collect candidates. The second reads
 * each image, writes a WebP thumbnail beside it and records the element's thumbnail name per
 * board. The third rewrites each touched board under update_board_file. A failure for one image or
 * board is counted in the result and the run goes on, and emit receives progress at the start, for
 * each image and at the end.
 */
#include "images/migration.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "files/atomic_write.hpp"
#include "images/file_io.hpp"
#include "images/raster.hpp"
#include "textutil/text.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "records/board.hpp"
#include "security/validators.hpp"
#include "storage/board_caches.hpp"
#include "storage/board_files.hpp"
#include "storage/board_index.hpp"
#include "storage/file_access.hpp"
#include "user_data/user_data.hpp"
#include "sync_cache/board_sync_cache.hpp"

namespace plixta::images {
namespace fs = std::filesystem;
namespace {

json::Value progress(std::string_view phase, std::uint64_t processed, std::uint64_t total,
                     const std::string* current = nullptr) {
  json::Object o;
  o.push_back("phase", std::string(phase));
  o.push_back("processed", processed);
  o.push_back("total", total);
  // current_image carries the element id, not the image's file name.
  if (current) o.push_back("current_image", *current);
  return o;
}

struct Candidate {
  std::string board_id;
  std::string element_id;
  std::string src;
};

bool needs_thumbnail(const records::ImageFields& image) {
  if (image.thumbnail_src) return false;
  // SVG sources, by a case-insensitive ".svg" ending, and sources that is_relative_slash_path
  // accepts are never thumbnailed.
  if (image.src.size() >= 4 && text::ascii_lower(image.src.substr(image.src.size() - 4)) == ".svg") return false;
  return !user_data::is_relative_slash_path(image.src);
}

bool is_bare_file_name(std::string_view src) {
  // Refuses separators and colons so that a source joined to the images folder names an entry
  // directly inside it.
  return !src.empty() && src != "." && src != ".." && src.find_first_of("/\\:") == std::string_view::npos;
}

// The command already runs on the blocking pool, so the thumbnail is made
// here; an exception it throws counts as a job that failed to join.
Result<std::string> make_thumbnail(std::string_view bytes) {
  auto image = decode_image_bytes(bytes);
  return image ? make_thumbnail_webp(*image) : Result<std::string>(fail(image.error()));
}

std::mutex& migration_mutex() {
  // A function-local static, created on first use and shared by every call.
  static std::mutex m;
  return m;
}

}  // namespace

json::Value to_json(const ImageMigrationResult& r) {
  json::Array messages;
  for (const auto& m : r.error_messages) messages.emplace_back(m);
  json::Object o;
  o.push_back("thumbnails_generated", r.thumbnails_generated);
  o.push_back("skipped", r.skipped);
  o.push_back("errors", r.errors);
  o.push_back("error_messages", std::move(messages));
  return o;
}

std::string thumbnail_name_for(std::string_view src) {
  // Cuts at the first dot; a name without one is kept whole, so "raw" gives "raw_thumb.webp".
  return fmt::format("{}_thumb.webp", src.substr(0, src.find('.')));
}

Result<ImageMigrationResult> generate_missing_thumbnails(const MigrationFolders& folders,
                                                         const std::function<void(const json::Value&)>& emit) {
  // Held for the whole run, so a second call waits until the first has also rewritten its boards.
  std::lock_guard run_guard(migration_mutex());
  emit(progress("scanning", 0, 0));
  ImageMigrationResult result;
  const fs::path index = folders.data_dir / "boards.json";
  struct stat st {};
  // No index file means no boards, so the run completes at once with an empty result.
  if (::stat(index.c_str(), &st) != 0) {
    emit(progress("complete", 0, 0));
    return result;
  }
  std::error_code ec;
  // The same capped read as every other reader of the index.
  PLIXTA_TRY(auto list, storage::read_board_list_file(index));
  // An index that yields no list gives the same empty, completed result.
  if (!list) {
    emit(progress("complete", 0, 0));
    return result;
  }

  std::vector<Candidate> candidates;
  for (const auto& board : list->boards) {
    auto path = storage::board_file_path(folders.boards_dir, board.id);
    // A board whose file cannot be located, read or parsed is skipped here without being counted
    // as an error.
    if (!path) continue;
    auto file = storage::read_file_capped(*path, "board file");
    if (!file) continue;
    auto data = records::read_board_data(*file.value);
    if (!data) continue;
    for (const auto& element : data->elements) {
      const auto* image = element.as<records::ImageFields>();
      if (image && needs_thumbnail(*image)) candidates.push_back({board.id, element.id, image->src});
    }
  }
  log::info("images", "Image migration: found {} images to process", candidates.size());
  const std::uint64_t total = candidates.size();
  if (total == 0) {
    emit(progress("complete", 0, 0));
    return result;
  }

  auto count_error = [&](std::string message) {
    ++result.errors;
    result.error_messages.push_back(std::move(message));
  };
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> updates;
  for (std::uint64_t i = 0; i < total; ++i) {
    const Candidate& c = candidates[i];
    emit(progress("processing", i, total, &c.element_id));
    const fs::path image_path = folders.images_dir / c.src;
    // A source that is not a bare name is reported as not found, as is one missing from the
    // folder.
    if (!is_bare_file_name(c.src) || !fs::exists(image_path, ec)) {
      count_error("Image file not found: " + text::cut_for_message(c.src));
      continue;
    }
    std::string bytes = read_whole_file(image_path, ec);
    if (ec) {
      count_error(fmt::format("Failed to read {}: {}", text::cut_for_message(c.src), ec.message()));
      continue;
    }
    const std::string thumb_name = thumbnail_name_for(c.src);
    // Starts as a failure only so that it can be assigned inside the try.
    Result<std::string> thumb = fail("");
    try {
      thumb = make_thumbnail(bytes);
    } catch (const std::exception& e) {
      count_error(fmt::format("Thumbnail task failed to join for {}: {}", text::cut_for_message(c.src), e.what()));
      continue;
    }
    if (!thumb) {
      count_error(fmt::format("Failed to generate thumbnail for {}: {}", text::cut_for_message(c.src), thumb.error()));
      continue;
    }
    // The thumbnail stays inside the images folder: a link placed under its
    // name is refused, not written through.
    auto thumb_path = security::ensure_within_directory(folders.images_dir, folders.images_dir / thumb_name);
    if (!thumb_path) {
      count_error(fmt::format("Failed to write thumbnail for {}: {}", text::cut_for_message(c.src), thumb_path.error()));
      continue;
    }
    // Written in place, truncating any earlier thumbnail of the same name.
    if (auto werr = write_file_in_place(*thumb_path, *thumb)) {
      count_error(fmt::format("Failed to write thumbnail for {}: {}", text::cut_for_message(c.src), werr.message()));
      continue;
    }
    ++result.thumbnails_generated;
    // Grouped by board, so each board file is rewritten once however many of its images got
    // thumbnails.
    updates[c.board_id].emplace_back(c.element_id, thumb_name);
    // A 10 ms pause after every tenth candidate that succeeds, when i + 1 is 10, 20 and so on; a
    // candidate that failed continues before reaching this line.
    if ((i + 1) % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  for (const auto& [board_id, list_of_updates] : updates) {
    auto path = storage::board_file_path(folders.boards_dir, board_id);
    if (!path) {
      count_error(fmt::format("Failed to read board {} for update: {}", board_id, path.error()));
      continue;
    }
    // Under the board's own lock, as every save takes it: no save of the
    // same board lands between this read and this write.
    auto updated = storage::update_board_file(board_id, [&]() -> Status {
      // The board is read again inside the lock rather than reused from the first pass, so edits
      // saved since then are kept.
      if (!fs::exists(*path, ec)) return fail("Board file not found for update: " + board_id);
      auto file = storage::read_file_capped(*path, "board file");
      if (!file) return fail(fmt::format("Failed to read board {} for update: {}", board_id, file.error.message));
      auto data = records::read_board_data(*file.value);
      if (!data) return fail(fmt::format("Failed to parse board {} for update: {}", board_id, data.error()));
      for (auto& element : data->elements) {
        auto* image = element.as<records::ImageFields>();
        if (!image) continue;
        for (const auto& [element_id, thumb_name] : list_of_updates) {
          // Elements are matched by id; an id collected earlier but now gone from the board is
          // ignored.
          if (element_id == element.id) {
            image->thumbnail_src = thumb_name;
            break;
          }
        }
      }
      const std::string bytes = json::write_pretty(records::to_json(*data));
      // Written atomically; then the board's cached elements and its sync cache are dropped, so
      // later reads see the new thumbnail names.
      if (auto written = files::atomic_write(*path, bytes); !written) {
        log::warn("images", "Failed to update board {}: {}", board_id, written.error());
        return fail(fmt::format("Failed to write board {}: {}", board_id, written.error()));
      }
      storage::forget_cached_board_elements(board_id);
      sync_cache::invalidate_board_sync_cache(board_id);
      return {};
    });
    if (!updated) {
      // Thumbnail files already written stay on disk even when their board cannot be updated.
      count_error(updated.error());
      continue;
    }
    log::info("images", "Updated board {} with {} thumbnail paths", board_id, list_of_updates.size());
  }
  // The final count reports every candidate, whether it succeeded or failed.
  emit(progress("complete", total, total));
  log::info("images", "Image migration complete: {} thumbnails generated, {} errors", result.thumbnails_generated,
            result.errors);
  return result;
}

}  // namespace plixta::images
