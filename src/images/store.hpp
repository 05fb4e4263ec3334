#pragma once
// The image store: `save_image` hands over one picture, which is checked,
// stored under its image id in the images folder of the active data folder
// (SVG rebuilt from the allow-lists, rasters fitted with a WebP thumbnail),
// and answered with the stored file's name and size.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/command.hpp"
#include "images/raster.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::images {

inline constexpr std::uint64_t kMaxImageBytes = 50ull * 1024 * 1024;

struct SaveImageRequest {
  std::string id;
  // The picture's bytes: a view into the raw request body (valid while the
  // request lives, so a large body is never copied), or into `decoded` for
  // the JSON form.
  std::string_view data;
  std::shared_ptr<const std::string> decoded;
  bool convert_to_webp = false;   // image format "webp"
  bool defer_conversion = false;  // and background conversion asked for
};

// Either form of the request (raw body with x-image-* headers, or the JSON
// object with Base64 data), checked in the documented order.
Result<SaveImageRequest> parse_save_image_request(const dispatch::Request& request);

// Handed to the background conversion: the stored name, its exact bytes and
// the picture they decode to (decoded once for the thumbnail already), so the
// conversion only has to encode.
struct PendingConversion {
  std::string file_name;
  std::string bytes;
  DecodedImage decoded;
};

struct SaveImageResult {
  std::string id;
  std::string path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> thumbnail_path;
  bool pending_optimization = false;
};
json::Value to_json(const SaveImageResult& result);

struct SavedImage {
  SaveImageResult result;
  std::optional<PendingConversion> pending;
};

// The blocking job: writes the image file (and thumbnail) into `images_dir`.
Result<SavedImage> process_saved_image(const std::filesystem::path& images_dir, std::string_view id,
                                       std::string_view data, bool convert_to_webp, bool defer);

}  // namespace plixta::images
