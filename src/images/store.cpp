/*
 * Turns a save_image request into files in the images folder. A request is parsed from either a
 * raw body with x-image-* headers or a JSON object with Base64 data, giving a SaveImageRequest
 * whose data view the caller hands to process_saved_image. That job sends SVG through the
 * sanitizer and stores it with no thumbnail. Everything else goes through prepare_raster_image,
 * which chooses the bytes to write, and a WebP thumbnail is then made from the fitted picture.
 * Each file name is built from the image id and checked against the images folder before writing,
 * and a deferred conversion carries the stored bytes and decoded picture back to the caller.
 */
#include "images/store.hpp"

#include <fmt/format.h>

#include "images/file_io.hpp"
#include "images/raster.hpp"
#include "images/svg_sanitizer.hpp"
#include "images/svg_size.hpp"
#include "runtime/memory.hpp"
#include "textutil/text.hpp"
#include "security/validators.hpp"

namespace plixta::images {
namespace {

// Divisor for the MB figures in size errors: 52,428,800 bytes prints as 50.00.
constexpr double kBytesPerMb = 1024.0 * 1024.0;

// A header counts only when its value is tab or visible ASCII throughout.
const std::string* usable_header(const dispatch::Headers& headers, std::string_view name) {
  const std::string* value = headers.find(name);
  if (!value) return nullptr;
  for (char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    // A control byte other than tab, DEL (127) or any non-ASCII byte makes the whole header count
    // as absent rather than as an error, so a malformed format header simply leaves conversion
    // off.
    if (b != '\t' && (b < 32 || b > 126)) return nullptr;
  }
  return value;
}

Result<SaveImageRequest> parse_raw(const dispatch::Request& request, const dispatch::RawBytes& body) {
  const std::string* id = usable_header(request.headers, "x-image-id");
  const std::string* format = usable_header(request.headers, "x-image-format");
  const std::string* background = usable_header(request.headers, "x-background-conversion");
  // The id is checked before the size, so a request lacking an id reports that even when its body
  // is also too large.
  if (!id || id->empty()) return fail("Missing or empty x-image-id header");
  if (body.bytes.size() > kMaxImageBytes) {
    return fail(fmt::format("File size ({:.2f} MB) exceeds maximum allowed size ({} MB)",
                            double(body.bytes.size()) / kBytesPerMb, kMaxImageBytes / (1024 * 1024)));
  }
  SaveImageRequest out;
  out.id = *id;
  out.data = body.bytes;  // a view: the body stays in the request
  // Only the exact lower-case text "webp" turns conversion on, and deferral additionally needs the
  // background header to read exactly "true".
  out.convert_to_webp = format && *format == "webp";
  out.defer_conversion = out.convert_to_webp && background && *background == "true";
  return out;
}

Result<SaveImageRequest> parse_json(const json::Value& body) {
  const json::Object* object = body.if_object();
  if (!object) return fail("save_image JSON body must be an object");
  const json::Value* id = object->find("imageId");
  if (!id || !id->if_string() || id->if_string()->empty()) {
    return fail("Missing or empty imageId in save_image JSON body");
  }
  const json::Value* data = object->find("data");
  if (!data || !data->if_string()) return fail("Missing base64 `data` in save_image JSON body");
  const std::string& text = *data->if_string();

  // The size cap holds before any decoding, estimated from the text's length.
  std::uint64_t padding = 0;
  // Counts at most two trailing '=' characters, the most Base64 padding can hold.
  for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
  // Every four characters carry three bytes: "QUJDREVG" gives 6, and "QUJDRA==" gives 6 minus 2
  // padding = 4. A length not divisible by four is rounded down here, and the strict decoder
  // decides whether such text is valid.
  const std::uint64_t groups = text.size() / 4 * 3;
  const std::uint64_t estimate = groups > padding ? groups - padding : 0;
  if (estimate > kMaxImageBytes) {
    return fail(fmt::format("Encoded image data ({:.2f} MB once decoded) exceeds maximum allowed size ({} MB)",
                            double(estimate) / kBytesPerMb, kMaxImageBytes / (1024 * 1024)));
  }
  std::string reason;
  auto decoded = text::base64_decode_strict(text, &reason);
  if (!decoded) return fail("Invalid base64 image data: " + reason);
  // Empty text passes the estimate (0) and decodes, so emptiness can only be caught after
  // decoding.
  if (decoded->empty()) return fail("Decoded image data is empty");

  SaveImageRequest out;
  out.id = *id->if_string();
  // The decoded bytes sit on the heap behind a shared pointer, so the data view set next stays
  // valid when the request struct is copied or moved.
  out.decoded = std::make_shared<const std::string>(std::move(*decoded));
  out.data = *out.decoded;
  const json::Value* format = object->find("imageFormat");
  const json::Value* background = object->find("backgroundConversion");
  out.convert_to_webp = format && format->if_string() && *format->if_string() == "webp";
  // The JSON value must be the boolean true; the string "true" does not count here, unlike the raw
  // form's header.
  out.defer_conversion = out.convert_to_webp && background && background->if_bool() && *background->if_bool();
  return out;
}

// Joins a file name to the images folder and keeps it inside.
Result<std::filesystem::path> image_path(const std::filesystem::path& images_dir, std::string_view name) {
  // Both the main and thumbnail names are built from the request's id, so each one goes through
  // this check before any write.
  return security::ensure_within_directory(images_dir, images_dir / std::string(name));
}

Result<SavedImage> store_svg(const std::filesystem::path& images_dir, std::string_view id, std::string_view data) {
  PLIXTA_TRY(std::string sanitized, sanitize_svg(data));
  // The size is read from the sanitized text, which is exactly what gets written.
  const PixelSize size = svg_intrinsic_size(sanitized);
  const std::string name = fmt::format("{}.svg", id);
  PLIXTA_TRY(const auto path, image_path(images_dir, name));
  if (auto ec = write_file_in_place(path, sanitized)) return fail("Failed to write SVG file: " + ec.message());
  SavedImage saved;
  // SVGs get no thumbnail and are never pending a conversion.
  saved.result = {std::string(id), name, size.width, size.height, std::nullopt, false};
  return saved;
}

}  // namespace

Result<SaveImageRequest> parse_save_image_request(const dispatch::Request& request) {
  // A raw body wins; otherwise the request is taken as carrying a JSON body.
  if (const auto* raw = request.raw_body()) return parse_raw(request, *raw);
  return parse_json(*request.json_body());
}

json::Value to_json(const SaveImageResult& r) {
  json::Object o;
  o.push_back("id", r.id);
  o.push_back("path", r.path);
  o.push_back("width", r.width);
  o.push_back("height", r.height);
  // Optional keys are left out rather than written as null or false.
  if (r.thumbnail_path) o.push_back("thumbnail_path", *r.thumbnail_path);
  if (r.pending_optimization) o.push_back("pending_optimization", true);
  return o;
}

Result<SavedImage> process_saved_image(const std::filesystem::path& images_dir, std::string_view id,
                                       std::string_view data, bool convert_to_webp, bool defer) {
  // SVG is recognized by its content, not by the requested format, so a webp request carrying SVG
  // still stores a sanitized .svg file.
  if (sniff_svg(data)) return store_svg(images_dir, id, data);
  // Held until the function returns, covering the decode, the encodings and the writes below.
  runtime::LargeJobScope large_job;

  // defer is passed only together with convert_to_webp, matching the pairing prepare_raster_image
  // expects.
  PLIXTA_TRY(StoredForm form, prepare_raster_image(data, convert_to_webp, convert_to_webp && defer));
  const std::string name = fmt::format("{}.{}", id, form.extension);
  PLIXTA_TRY(const auto path, image_path(images_dir, name));
  // The main file is written before the thumbnail is made, so a failure from here on returns with
  // that file already on disk.
  if (auto ec = write_file_in_place(path, form.bytes)) return fail("Failed to write image file: " + ec.message());

  // The thumbnail comes from the already fitted picture, so no second decode happens.
  PLIXTA_TRY(const std::string thumbnail, make_thumbnail_webp(form.fitted));
  const std::string thumb_name = fmt::format("{}_thumb.webp", id);
  PLIXTA_TRY(const auto thumb_path, image_path(images_dir, thumb_name));
  if (auto ec = write_file_in_place(thumb_path, thumbnail)) {
    return fail("Failed to write thumbnail file: " + ec.message());
  }

  SavedImage saved;
  saved.result = {std::string(id), name, form.width, form.height, thumb_name, form.deferred};
  // The result is filled first because the bytes and the picture are moved into the pending
  // conversion afterwards.
  if (form.deferred) saved.pending = PendingConversion{name, std::move(form.bytes), std::move(form.fitted)};
  return saved;
}

}  // namespace plixta::images
