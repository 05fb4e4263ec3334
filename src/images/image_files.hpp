#pragma once
// Serving and managing the stored files of the images folder, and reading a
// picture the user named on the clipboard. Each takes the images folder (or
// the clipboard text) explicitly; the commands resolve them per call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace plixta::images {

// "a1.png" → "a1.webp"; nothing for an invalid name, a name without a dot,
// or one that already is WebP.
std::optional<std::string> derive_webp_sibling_name(std::string_view file_name);

// The file's bytes, or those of its WebP sibling once the conversion replaced it.
Result<std::string> load_image(const std::filesystem::path& images_dir, std::string_view image_path);
// A missing file is no failure.
Status delete_image(const std::filesystem::path& images_dir, std::string_view image_path);
// Names of the stored files, in listing order.
Result<std::vector<std::string>> list_images(const std::filesystem::path& images_dir);

// Reads an image file anywhere on the machine, but only one whose path is on
// the clipboard (`clipboard_text`: nothing when it holds no text). SVG is
// answered sanitized.
Result<std::string> read_external_image(const std::optional<std::string>& clipboard_text,
                                        std::string_view file_path);

}  // namespace plixta::images
