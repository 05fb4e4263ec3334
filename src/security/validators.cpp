/*
 * Checks outside input in a fixed order: length, NUL bytes, pattern, then alphanumeric content, so
 * each failure answers the first rule broken. The RE2 patterns are compiled once into a shared
 * static. ensure_within_directory resolves the target through the file system, or resolves its
 * parent when the target is new, and then compares path components against the resolved base.
 * Links and dot segments are therefore judged by where they really lead.
 */
#include "security/validators.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <fmt/format.h>
#include <system_error>

namespace plixta::security {
namespace {

namespace fs = std::filesystem;

// Limits are in bytes and are checked before any pattern runs, so an overlong text never reaches
// the matcher.
constexpr std::size_t kMaxIdBytes = 100;
constexpr std::size_t kMaxFilenameBytes = 255;
constexpr std::size_t kMaxTimestampBytes = 40;

// Compiled once on first use (thread-safe static initialisation), then only
// read. Each is matched against the whole text, so no line break may trail.
struct Patterns {
  RE2 id{"[a-zA-Z0-9_-]+"};
  RE2 filename{"[a-zA-Z0-9._-]+"};
  // Exactly one dot is allowed, and the extension must be lowercase, so "a.PNG" fails.
  RE2 image_name{"[a-zA-Z0-9_-]+\\.(png|jpg|jpeg|gif|webp|bmp|svg)"};
  // Any Unicode decimal digit fills a digit position.
  RE2 timestamp{"\\p{Nd}{4}-\\p{Nd}{2}-\\p{Nd}{2}T\\p{Nd}{2}:\\p{Nd}{2}:\\p{Nd}{2}(\\.\\p{Nd}+)?(Z|[+-]\\p{Nd}{2}:\\p{Nd}{2})"};
  // Three, six or eight hex digits after the hash; "#abcd" (four digits) is refused.
  RE2 hex_color{"#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})"};
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

bool matches(const RE2& pattern, std::string_view text) {
  return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Needed because the id and filename patterns accept texts made only of "_", "-" or ".".
bool has_alnum(std::string_view text) { return std::any_of(text.begin(), text.end(), is_ascii_alnum); }

// True when every component of `base` leads `path`, so "data2" is not inside "data".
bool starts_with_components(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  // Walks both paths together. For base "/data/" the components are "/", "data" and a final empty
  // one, which the break skips, so "/data/x" still matches.
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator of the base
    // Running out of path first means the path is shorter than the base, so it cannot lie inside
    // it.
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

}  // namespace

Status validate_id(std::string_view id, std::string_view kind) {
  if (id.empty()) return fail(fmt::format("{} ID cannot be empty", kind));
  if (id.size() > kMaxIdBytes) return fail(fmt::format("{} ID exceeds maximum length of {} characters", kind, kMaxIdBytes));
  if (has_nul(id)) return fail(fmt::format("Invalid {} ID: null bytes not allowed", kind));
  if (!matches(patterns().id, id)) return fail(fmt::format("Invalid {} ID format", kind));
  // Runs after the pattern, so "__" gets this far and fails here for lacking a letter or digit.
  if (!has_alnum(id)) return fail(fmt::format("{} ID must contain at least one alphanumeric character", kind));
  return {};
}

Status validate_user_id(std::string_view id) {
  if (id.empty()) return fail("User ID cannot be empty");
  if (id.size() > kMaxIdBytes) return fail(fmt::format("User ID exceeds maximum length of {} characters", kMaxIdBytes));
  if (has_nul(id)) return fail("User ID cannot contain null bytes");
  if (!matches(patterns().id, id)) return fail("User ID contains invalid characters");
  if (!has_alnum(id)) return fail("User ID must contain at least one alphanumeric character");
  return {};
}

Status validate_filename(std::string_view name) {
  if (name.empty()) return fail("Filename cannot be empty");
  if (name.size() > kMaxFilenameBytes) {
    return fail(fmt::format("Filename exceeds maximum length of {} characters", kMaxFilenameBytes));
  }
  if (has_nul(name)) return fail("Invalid filename: null bytes not allowed");
  if (!matches(patterns().filename, name)) {
    return fail("Invalid filename format: only alphanumeric characters, dots, hyphens, and underscores are allowed");
  }
  if (!has_alnum(name)) return fail("Filename must contain at least one alphanumeric character");
  return {};
}

Status validate_image_path(std::string_view name) {
  if (name.empty()) return fail("Image path cannot be empty");
  // Separators and ".." are refused before the pattern so they get their own message.
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return fail("Invalid image path: path separators not allowed");
  }
  if (has_nul(name)) return fail("Invalid image path: null bytes not allowed");
  if (!matches(patterns().image_name, name)) return fail("Invalid image path format");
  // The stem before the only dot must hold a letter or digit, so "_-.png" fails.
  if (!has_alnum(name.substr(0, name.find('.')))) {
    return fail("Image path must contain at least one alphanumeric character");
  }
  return {};
}

Status validate_timestamp(std::string_view text) {
  if (text.empty()) return fail("Timestamp cannot be empty");
  if (text.size() > kMaxTimestampBytes) return fail("Timestamp exceeds maximum allowed length");
  if (has_nul(text)) return fail("Invalid timestamp: null bytes not allowed");
  // Only the shape is checked, not value ranges: a month of 13 or an hour of 99 still passes.
  if (!matches(patterns().timestamp, text)) return fail("Invalid timestamp format: expected ISO 8601 / RFC 3339");
  return {};
}

bool is_valid_hex_color(std::string_view text) { return matches(patterns().hex_color, text); }

Result<fs::path> ensure_within_directory(const fs::path& base, const fs::path& target) {
  std::error_code ec;
  // The base must already exist, since canonical fails otherwise.
  const fs::path resolved_base = fs::canonical(base, ec);
  if (ec) return fail("Invalid path configuration");

  fs::path resolved;
  // A link that exists but leads nowhere is resolved (and so refused), never
  // treated as a new name: writing through it would land wherever it points.
  const auto own_status = fs::symlink_status(target, ec);
  // symlink_status looks at the link itself, so a dangling link counts as existing.
  const bool existed = !ec && fs::exists(own_status);
  if (existed) resolved = fs::canonical(target, ec);
  // A plain file removed between the two looks (a picture replaced by its
  // converted copy) is a new name again; a link that leads nowhere is not.
  const bool removed = existed && ec == std::errc::no_such_file_or_directory && !fs::is_symlink(own_status);
  // Any other failure to resolve an existing target refuses it, and so does every failure for a
  // link.
  if (existed && ec && !removed) return fail("Invalid path");
  if (!existed || removed) {
    const fs::path name = target.filename();
    const fs::path parent = target.parent_path();
    // A bare name such as "x.png" has an empty parent_path and is refused, as are the names "."
    // and "..".
    if (name.empty() || name == "." || name == ".." || parent.empty()) return fail("Invalid path");
    // The parent must exist; only the last component may be new.
    const fs::path resolved_parent = fs::canonical(parent, ec);
    if (ec) return fail("Invalid path");
    resolved = resolved_parent / name;
  }

  // Both sides are resolved before the comparison, so a text such as "/data/../etc" cannot pass by
  // its prefix alone.
  if (!starts_with_components(resolved, resolved_base)) {
    return fail("Path traversal detected: path escapes allowed directory");
  }
  return resolved;
}

}  // namespace plixta::security
