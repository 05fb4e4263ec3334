#pragma once
// Thumbnail migration: image elements saved before thumbnails existed get a
// "{stem}_thumb.webp" beside their image and a `thumbnailSrc` naming it, with
// progress reported through `image-migration-progress`.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::images {

struct ImageMigrationResult {
  std::uint64_t thumbnails_generated = 0;
  std::uint64_t skipped = 0;
  std::uint64_t errors = 0;
  std::vector<std::string> error_messages;
};
json::Value to_json(const ImageMigrationResult& result);

// "a1b2.png" → "a1b2_thumb.webp", "photo.big.jpg" → "photo_thumb.webp".
std::string thumbnail_name_for(std::string_view src);

struct MigrationFolders {
  std::filesystem::path data_dir;
  std::filesystem::path boards_dir;
  std::filesystem::path images_dir;
};

// Runs the whole migration; `emit` receives each progress payload.
// Only one run at a time: a second waits for the first.
Result<ImageMigrationResult> generate_missing_thumbnails(const MigrationFolders& folders,
                                                         const std::function<void(const json::Value&)>& emit);

}  // namespace plixta::images
