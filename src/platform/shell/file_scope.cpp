/*
 * Keeps admitted files and folder trees in resolved form and answers whether a path lies inside
 * them; paths are resolved before the shared mutex is taken, so no filesystem access happens under
 * the lock.
 */
#include "platform/shell/file_scope.hpp"

#include <algorithm>

namespace plixta::platform::shell {
namespace fs = std::filesystem;
namespace {

// Resolves links in the part that exists; on error it falls back to lexical normalization so the
// path stays comparable.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// Compares whole components: base /a/b holds /a/b and /a/b/c but not /a/bc.
bool is_within(const fs::path& base, const fs::path& target) {
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty() && std::next(b) == base.end()) return true;  // trailing separator
    if (t == target.end() || *b != *t) return false;
  }
  return true;
}

}  // namespace

void FileReadScope::set_root(const fs::path& root) { admit_tree(root); }

void FileReadScope::admit_file(const fs::path& file) {
  std::lock_guard lock(mutex_);
  files_.push_back(resolved(file));
}

void FileReadScope::admit_tree(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  trees_.push_back(resolved(folder));
}

void FileReadScope::admit_dropped(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    admit_file(path);
  } else {
    admit_tree(path);
  }
}

bool FileReadScope::allows(const fs::path& path) const {
  if (!path.is_absolute()) return false;
  const fs::path target = resolved(path);
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), target) != files_.end()) return true;
  return std::any_of(trees_.begin(), trees_.end(), [&](const fs::path& t) { return is_within(t, target); });
}

}  // namespace plixta::platform::shell
