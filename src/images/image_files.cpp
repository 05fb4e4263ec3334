/*
 * Serves the files of the images folder and reads outside images the user put on the clipboard. A
 * stored name passes validate_image_path and then ensure_within_directory before any disk access.
 * load_image falls back to a .webp sibling when the named file is gone, and delete_image treats a
 * missing file as done. read_external_image checks the clipboard, then the path's shape,
 * extension, size and content, and sanitizes SVG.
 */
#include "images/image_files.hpp"

#include <sys/stat.h>

#include "images/file_io.hpp"
#include "images/format.hpp"
#include "images/raster.hpp"
#include "images/store.hpp"
#include "images/svg_sanitizer.hpp"
#include "textutil/text.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"

namespace plixta::images {
namespace fs = std::filesystem;
namespace {

Result<fs::path> checked(const fs::path& images_dir, std::string_view name) {
  // Joins the name to the folder and lets the validator accept or refuse the result; each disk
  // access below uses the path it returns.
  return security::ensure_within_directory(images_dir, images_dir / std::string(name));
}

Result<std::string> read_image_file(const fs::path& path) {
  std::error_code ec;
  std::string bytes = read_whole_file(path, ec);
  if (ec) return fail(image_read_error(ec));
  return bytes;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two hex digits after it or it is kept as is: "%41" becomes "A", while a trailing
    // "%4" or "%zz" stays unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return text::utf8_lossy(out);
}

bool on_clipboard(const std::string& clipboard, std::string_view file_path) {
  std::size_t start = 0;
  // Splits on '\n'. The `<=` lets the text after the last newline be checked too, even when it is
  // empty, and `last` ends the loop there.
  while (start <= clipboard.size()) {
    std::size_t end = clipboard.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = clipboard.size();
    std::string_view line(clipboard.data() + start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = text::trim(line);
    const std::string candidate =
        trimmed.starts_with("file://") ? percent_decode(trimmed.substr(7)) : std::string(trimmed);
    if (candidate == file_path) return true;
    if (last) break;
    start = end + 1;
  }
  return false;
}

constexpr std::string_view kExternalExtensions[] = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "svg"};

}  // namespace

std::optional<std::string> derive_webp_sibling_name(std::string_view file_name) {
  if (!security::validate_image_path(file_name)) return std::nullopt;
  // Cuts at the first dot, not the last: "a.b.png" gives "a.webp".
  const std::size_t dot = file_name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  if (file_name.substr(dot + 1) == "webp") return std::nullopt;
  return std::string(file_name.substr(0, dot)) + ".webp";
}

Result<std::string> load_image(const fs::path& images_dir, std::string_view image_path) {
  PLIXTA_CHECK(security::validate_image_path(image_path));
  PLIXTA_TRY(const fs::path path, checked(images_dir, image_path));
  if (images::is_regular_file(path)) {
    std::error_code ec;
    std::string bytes = read_whole_file(path, ec);
    if (!ec) return bytes;
    // A background conversion may have replaced the file by its WebP sibling
    // between the check and the read: then that sibling is the picture.
    if (ec != std::errc::no_such_file_or_directory) return fail(image_read_error(ec));
  }

  const auto sibling = derive_webp_sibling_name(image_path);
  if (!sibling) return fail("Image not found: " + std::string(image_path));
  PLIXTA_TRY(const fs::path webp, checked(images_dir, *sibling));
  if (!images::is_regular_file(webp)) return fail("Image not found: " + std::string(image_path));
  log::info("images", "Image {} is gone and its optimized {} is on disk; reading that instead (#3043)", image_path,
            *sibling);
  return read_image_file(webp);
}

Status delete_image(const fs::path& images_dir, std::string_view image_path) {
  PLIXTA_CHECK(security::validate_image_path(image_path));
  PLIXTA_TRY(const fs::path path, checked(images_dir, image_path));
  std::error_code ec;
  // exists also returns false on an error, so an unreadable path is treated like a missing one and
  // reports success.
  if (!fs::exists(path, ec)) return {};
  // A folder of that name is not deleted: remove it only as a file.
  if (fs::is_directory(path, ec)) return fail("Failed to delete image file: Is a directory (os error 21)");
  // remove returns false without an error when the file has already gone; only a set error counts
  // as a failure.
  if (!fs::remove(path, ec) && ec) return fail("Failed to delete image file: " + ec.message());
  return {};
}

Result<std::vector<std::string>> list_images(const fs::path& images_dir) {
  std::error_code ec;
  if (!fs::exists(images_dir, ec)) return std::vector<std::string>{};
  fs::directory_iterator it(images_dir, ec);
  if (ec) return fail("Failed to read images directory: " + ec.message());
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail("Failed to read directory entry: " + ec.message());
    std::error_code entry_ec;
    // An entry whose check fails, links followed, is skipped rather than failing the whole
    // listing.
    if (!fs::is_regular_file(it->path(), entry_ec)) continue;
    const std::string name = it->path().filename().string();
    if (!text::is_valid_utf8(name) || !security::validate_image_path(name)) continue;
    names.push_back(name);
  }
  // An error in the last increment can end the loop before the check at its top, so it is caught
  // here.
  if (ec) return fail("Failed to read directory entry: " + ec.message());
  return names;
}

Result<std::string> read_external_image(const std::optional<std::string>& clipboard_text,
                                        std::string_view file_path) {
  // The clipboard check comes first, so a path the user has not placed on the clipboard is refused
  // before its shape is examined.
  if (!clipboard_text || !on_clipboard(*clipboard_text, file_path)) return fail("File path is not on the clipboard");
  if (text::trim(file_path).empty()) return fail("File path cannot be empty");
  if (file_path.find('\0') != std::string_view::npos) return fail("Invalid file path: null bytes not allowed");
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  if (file_path.size() >= 2 && is_sep(file_path[0]) && is_sep(file_path[1])) {
    return fail("Invalid file path: UNC paths not allowed");
  }
  // The path cannot be empty here, since an empty or blank path failed the trim check above.
  if (file_path.front() != '/') return fail("Invalid file path: must be absolute");

  const std::size_t slash = file_path.rfind('/');
  const std::string_view last = file_path.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  // The extension follows the last dot of the final component: "/a/.png" has its dot at 0 and
  // "/a/b" has none, so both are refused.
  if (last == ".." || dot == std::string_view::npos || dot == 0 || !text::is_valid_utf8(last.substr(dot + 1))) {
    return fail("File has no extension");
  }
  const std::string extension = text::ascii_lower(last.substr(dot + 1));
  bool known = false;
  for (std::string_view e : kExternalExtensions) known = known || e == extension;
  if (!known) return fail("Unsupported file extension: ." + text::cut_for_message(extension));

  const fs::path path{std::string(file_path)};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("Failed to read image file");
  const std::string too_big = "File exceeds the maximum allowed size (50 MB)";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxImageBytes) return fail(too_big);
  std::error_code ec;
  std::string bytes = read_whole_file(path, ec);
  if (ec) return fail("Failed to read image file");
  // Checked again on the bytes actually read, since the file may have grown after the stat.
  if (bytes.size() > kMaxImageBytes) return fail(too_big);

  if (extension != "svg") {
    const auto format = detect_image_format(bytes);
    // Only the content decides: a .png name holding JPEG data is accepted, while TIFF or an
    // undetected format is refused.
    const bool supported = format && (*format == ImageFormat::Png || *format == ImageFormat::Jpeg ||
                                      *format == ImageFormat::Gif || *format == ImageFormat::WebP ||
                                      *format == ImageFormat::Bmp);
    if (!supported) return fail("File content is not a supported image format");
    return bytes;
  }
  if (!sniff_svg(bytes)) return fail("File content is not an SVG image");
  PLIXTA_TRY(std::string sanitized, sanitize_svg(bytes));
  // After sanitizing, the result must still hold "<svg" in any letter case, or it is refused.
  if (text::ascii_lower(text::utf8_lossy(sanitized)).find("<svg") == std::string::npos) {
    return fail("File content is not an SVG image");
  }
  return sanitized;
}

}  // namespace plixta::images
