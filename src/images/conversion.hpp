#pragma once
// The deferred WebP conversion: `save_image` stores a picture as it came and
// hands it here; a background task re-encodes it as WebP (at most one running
// per logical processor), replaces the stored file and tells the page with
// `image-optimized`. While queued or running, the file name is pending, so
// the cloud upload can leave it out.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "events/events.hpp"
#include "images/raster.hpp"
#include "images/store.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::images {

// Marks the name pending and starts the conversion as a detached task, which
// reports `image-optimized` on `events`.
void start_background_conversion(const std::filesystem::path& images_dir, std::string image_id,
                                 PendingConversion pending, std::shared_ptr<events::Channel> events);

// Exact, case-sensitive lookup.
bool is_conversion_pending(std::string_view file_name);

// The blocking job: decodes the stored bytes, writes "{id}.webp" and removes
// the original file when its name differs. Answers the new file name.
Result<std::string> write_webp_replacement(std::string_view image_id, std::string_view original_name,
                                           const std::filesystem::path& images_dir, std::string_view bytes);
// The same with the stored bytes' picture already decoded.
Result<std::string> write_webp_replacement(std::string_view image_id, std::string_view original_name,
                                           const std::filesystem::path& images_dir, const DecodedImage& picture);

// {image_id, original_path, optimized_path}
json::Value image_optimized_payload(std::string_view image_id, std::string_view original_path,
                                    std::string_view optimized_path);

}  // namespace plixta::images
