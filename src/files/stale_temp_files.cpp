/*
 * Finds the temporary files that atomic_write leaves behind and deletes those whose owning process
 * has exited. temp_file_owner parses the name from its right end. remove_stale_temp_files walks
 * the folder tree without following links and passes over unreadable entries and the named
 * folders. It counts the files and bytes it removes.
 */
#include "files/stale_temp_files.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace plixta::files {
namespace fs = std::filesystem;
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool process_is_gone(std::int64_t pid) {
  // This process and non-positive ids never count as gone; kill with signal 0 only probes, and
  // only ESRCH counts, so a process owned by another user (EPERM) stays alive.
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::optional<std::int64_t> temp_file_owner(std::string_view name) {
  const auto counter_dot = name.rfind('.');
  // Example: "board.tmp.4321.7" gives counter "7", process id "4321" and stem "board.tmp".
  if (counter_dot == std::string_view::npos || !all_digits(name.substr(counter_dot + 1))) return std::nullopt;
  const std::string_view head = name.substr(0, counter_dot);
  const auto pid_dot = head.rfind('.');
  if (pid_dot == std::string_view::npos) return std::nullopt;
  const std::string_view pid_text = head.substr(pid_dot + 1);
  if (!all_digits(pid_text)) return std::nullopt;
  const std::string_view stem = head.substr(0, pid_dot);
  // A stem that is only ".tmp" has no name before the suffix and is refused.
  if (!stem.ends_with(".tmp") || stem.size() == 4) return std::nullopt;
  std::int64_t pid = 0;
  const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  // from_chars fails on a digit run too large for int64, so such names are ignored.
  if (error != std::errc() || end != pid_text.data() + pid_text.size()) return std::nullopt;
  return pid;
}

StaleTempSweep remove_stale_temp_files(const fs::path& folder, std::initializer_list<std::string_view> skip) {
  StaleTempSweep sweep;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code status_error;
    const auto status = it->symlink_status(status_error);
    if (status_error) continue;
    if (fs::is_directory(status)) {
      for (auto skipped : skip)
        if (name == skipped) it.disable_recursion_pending();
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const auto owner = temp_file_owner(name);
    if (!owner || !process_is_gone(*owner)) continue;
    std::error_code size_error;
    const auto size = it->file_size(size_error);
    if (::unlink(path.c_str()) != 0) continue;
    ++sweep.removed;
    if (!size_error) sweep.bytes += size;
  }
  return sweep;
}

}  // namespace plixta::files
