#pragma once
// Recognizing a stored picture's format from its first bytes, and the MIME
// types we hand out by file extension. Pure functions without any image
// library, so that fuzzing and callers that only sniff stay light.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::images {

enum class ImageFormat {
  Png, Jpeg, Gif, WebP, Tiff, Dds, Bmp, Ico, Hdr, Avif, OpenExr, Qoi, Pnm, Farbfeld
};

// The first format of the signature table whose signature matches in full, or
// "Failed to detect image format: The image format could not be determined".
Result<ImageFormat> detect_image_format(std::string_view bytes);

// "jpg" for JPEG, "webp" for WebP, "png" for every other format: the
// extension a picture keeps when its bytes are stored unchanged.
std::string_view kept_extension(ImageFormat format);

// A short name for messages ("PNG", "BMP", …).
std::string_view format_name(ImageFormat format);

// "image/jpeg" for jpg or jpeg in any case, … ; nothing for other extensions.
// (Full Unicode lower-casing maps no other character onto the letters of
// these extensions, so folding ASCII letters gives the same answers.)
std::optional<std::string> mime_type_for_extension(std::string_view extension);

}  // namespace plixta::images
