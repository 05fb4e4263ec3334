/*
 * Checks export paths and keeps the one-use grants that the pick command adds and the save command
 * consumes. The grants sit in a set keyed by a normalised form of the path, guarded by one mutex.
 */
#include "export/export_paths.hpp"

#include "textutil/text.hpp"

namespace plixta::export_ {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "/a//b/./c/" → "/a/b/c"
std::string path_key(std::string_view path) {
  // Splits only on '/'; ".." segments and backslashes stay as written, so "/a/../b" and "/b" are
  // different keys.
  std::string key;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    const std::string_view part = path.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    key += '/';
    key.append(part);
  }
  // A path made only of separators, such as "///", gives "/".
  return key.empty() ? "/" : key;
}

}  // namespace

Result<std::string> validate_export_path(std::string_view path) {
  if (text::trim(path).empty()) return fail("Export path cannot be empty");
  if (path.find('\0') != std::string_view::npos) return fail("Invalid export path: null bytes not allowed");
  // Checked before the absolute test, since "//host" would otherwise pass as absolute.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return fail("Invalid export path: UNC paths not allowed");
  }
  if (path.front() != '/') return fail("Invalid export path: must be absolute");

  std::string_view rest = path;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Trailing slashes are dropped first, so "/x/out.png/" examines "out.png"; when no slash
  // remains, rfind gives npos and npos plus one is 0, the whole rest.
  const std::string_view last = rest.substr(rest.rfind('/') + 1);
  const std::size_t dot = last.rfind('.');
  // dot == 0 refuses a name like ".png" that has no stem before its extension.
  if (last.empty() || last == ".." || dot == std::string_view::npos || dot == 0) {
    return fail("Invalid export path: missing file extension");
  }
  const std::string extension = text::ascii_lower(last.substr(dot + 1));
  if (extension != "png" && extension != "jpg" && extension != "jpeg" && extension != "pdf") {
    return fail("Invalid export path: ." + text::cut_for_message(extension) + " is not an export format");
  }
  return std::string(path);
}

void ExportAuthorizations::grant(std::string_view path) {
  std::lock_guard lock(mutex_);
  granted_.insert(path_key(path));
}

bool ExportAuthorizations::take(std::string_view path) {
  std::lock_guard lock(mutex_);
  return granted_.erase(path_key(path)) == 1;
}

ExportAuthorizations& export_authorizations() {
  static ExportAuthorizations instance;
  return instance;
}

}  // namespace plixta::export_
