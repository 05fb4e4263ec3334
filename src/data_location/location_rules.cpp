/*
 * Decides whether a folder may become the data location, and measures locations. A path is checked
 * for emptiness, length, null bytes, existence and system-folder prefixes; a move target must also
 * be a writable directory with room for the current data plus a margin. Sizes come from a
 * link-following walk that skips cycles. data_move relies on the path comparison here for its
 * overlap checks.
 */
#include "data_location/location_rules.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "data_location/target_faults.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "storage/file_access.hpp"
#include "textutil/text.hpp"
#include "user_data/user_data.hpp"

namespace plixta::data_location {
namespace fs = std::filesystem;
namespace {

// Matched as prefixes of the canonical path, case-sensitively; the Windows list is compared in
// lower case.
constexpr std::string_view kUnixSystemFolders[] = {
    "/bin",  "/boot", "/dev",  "/etc", "/lib",     "/lib64",   "/proc",   "/root",
    "/sbin", "/sys",  "/usr",  "/var/run", "/var/lock", "/System", "/Library/System", "/private/var/folders"};
constexpr std::string_view kWindowsSystemFolders[] = {"C:\\Windows",       "C:\\Program Files",
                                                       "C:\\Program Files (x86)", "C:\\ProgramData",
                                                       "C:\\System Volume Information", "C:\\$Recycle.Bin"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

using DirKey = std::pair<dev_t, ino_t>;

// Follows links through stat; non-folders, unreadable entries and unlistable folders add 0. A
// folder's device and inode stay in on_walk only while that folder is walked, so a folder met
// again inside itself adds nothing, while one reached through two separate links is counted once
// for each.
std::uint64_t size_below(const fs::path& folder, std::set<DirKey>& on_walk) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  // A folder already on the current walk is a link cycle: it adds nothing.
  const DirKey key{st.st_dev, st.st_ino};
  if (!on_walk.insert(key).second) return 0;
  std::uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    struct stat entry {};
    if (::stat(it->path().c_str(), &entry) != 0) continue;
    if (S_ISREG(entry.st_mode)) total += static_cast<std::uint64_t>(entry.st_size);
    else if (S_ISDIR(entry.st_mode)) total += size_below(it->path(), on_walk);
  }
  on_walk.erase(key);
  return total;
}

// An injected test value, when set, replaces statvfs entirely, either as a byte count or as an
// error number whose message goes into cause.
std::optional<std::uint64_t> free_space(const fs::path& path, std::string& cause) {
  if (auto injected = injected_free_space()) {
    if (*injected) return **injected;
    cause = std::error_code(injected->error(), std::system_category()).message();
    return std::nullopt;
  }
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) {
    cause = std::error_code(errno, std::system_category()).message();
    return std::nullopt;
  }
  // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4,096,000 bytes.
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

}  // namespace

json::Value to_json(const LocationValidation& v) {
  json::Object o;
  o.push_back("valid", v.valid);
  if (v.error) o.push_back("error", *v.error);
  if (v.available_space) o.push_back("availableSpace", *v.available_space);
  if (v.required_space) o.push_back("requiredSpace", *v.required_space);
  return o;
}

Result<fs::path> validate_data_path(std::string_view path) {
  if (text::trim(path).empty()) return fail("Path cannot be empty");
  if (path.size() > kMaxPathBytes) return fail(fmt::format("Path is too long (max {} characters)", kMaxPathBytes));
  if (path.find('\0') != std::string_view::npos) return fail("Path contains invalid characters (null bytes)");
  const fs::path given{std::string(path)};
  std::error_code ec;
  struct stat st {};
  // stat runs first so a missing path gets its own message; canonical then resolves links and dot
  // segments, so the system-folder checks see the real path.
  if (::stat(given.c_str(), &st) != 0) return fail("Path does not exist");
  fs::path resolved = fs::canonical(given, ec);
  if (ec) return fail(fmt::format("Failed to resolve path: {}", ec.message()));
  const std::string text = resolved.string();
  for (std::string_view entry : kUnixSystemFolders) {
    if (text.starts_with(entry)) return fail(fmt::format("Cannot use system directory: {}", entry));
  }
  const std::string lowered = lower(text);
  for (std::string_view entry : kWindowsSystemFolders) {
    if (lowered.starts_with(lower(entry))) return fail(fmt::format("Cannot use system directory: {}", entry));
  }
  return resolved;
}

// A failed check comes back as an answer with valid false and an error text; only a failure to
// resolve the current location fails the Result. Required space is the current location's size
// plus kSpaceMargin.
Result<LocationValidation> validate_move_target(std::string_view path) {
  LocationValidation answer;
  auto resolved = validate_data_path(path);
  if (!resolved) {
    answer.error = resolved.error();
    return answer;
  }
  std::error_code ec;
  if (!fs::is_directory(*resolved, ec)) {
    answer.error = "Path is not a directory";
    return answer;
  }
  if (!check_write_permission(*resolved)) {
    answer.error = "Cannot write to this location. Check folder permissions.";
    return answer;
  }
  PLIXTA_TRY(fs::path location, user_data::resolve_data_dir());
  const std::uint64_t required = directory_size(location) + kSpaceMargin;
  answer.required_space = required;
  std::string cause;
  auto available = free_space(*resolved, cause);
  // Unknown free space does not block a move: the answer is valid, with requiredSpace but no
  // availableSpace.
  if (!available) {
    log::warn("data_location", "Failed to get available space for {}: {}", resolved->string(), cause);
    answer.valid = true;
    return answer;
  }
  answer.available_space = *available;
  if (*available < required) {
    answer.error = fmt::format("Not enough space. Need {} but only {} available.", format_byte_size(required),
                               format_byte_size(*available));
    return answer;
  }
  answer.valid = true;
  return answer;
}

bool check_write_permission(const fs::path& folder) {
  std::error_code ec;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  // A failure to remove the probe file is ignored and still answers true, so a probe may stay
  // behind in the folder.
  if (injected_failure(testing::TargetWrite::Probe)) return false;
  const fs::path probe = folder / kWriteProbeName;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "test";
    out.flush();
    if (!out) return false;
  }
  fs::remove(probe, ec);
  return true;
}

std::uint64_t directory_size(const fs::path& folder) {
  std::set<DirKey> on_walk;
  return size_below(folder, on_walk);
}

std::string format_byte_size(std::uint64_t bytes) {
  constexpr double kKb = 1024.0, kMb = 1024.0 * 1024.0, kGb = 1024.0 * 1024.0 * 1024.0;
  // fmt rounds a value exactly halfway to the even digit, as the texts ask.
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  // 1536 bytes gives 1536 / 1024 = 1.5, shown as "1.5 KB"; 1023 bytes stays "1023 bytes".
  if (bytes < 1'048'576) return fmt::format("{:.1f} KB", double(bytes) / kKb);
  if (bytes < 1'073'741'824) return fmt::format("{:.1f} MB", double(bytes) / kMb);
  return fmt::format("{:.1f} GB", double(bytes) / kGb);
}

// A missing, unreadable or malformed file, or one whose boards member is not an array, counts as
// 0.
std::uint64_t count_boards_in_list_file(const fs::path& index) {
  auto text = storage::read_file_capped(index, "boards.json");
  if (!text) return 0;
  auto value = json::parse(*text.value);
  if (!value) return 0;
  const json::Value* boards = value->find("boards");
  if (!boards || !boards->is_array()) return 0;
  return boards->if_array()->size();
}

std::uint64_t count_boards_in_location(const fs::path& location) {
  std::error_code ec;
  std::uint64_t count = 0;
  const fs::path local_index = location / "local" / "boards.json";
  // The list under local/ is preferred; a top-level boards.json is counted only when that one is
  // absent. Each folder in users/ whose name passes validate_user_id adds its own list.
  if (fs::exists(local_index, ec)) count += count_boards_in_list_file(local_index);
  else if (fs::exists(location / "boards.json", ec)) count += count_boards_in_list_file(location / "boards.json");
  fs::directory_iterator it(location / "users", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!security::validate_user_id(name) || !fs::is_directory(it->path(), kind)) continue;
    count += count_boards_in_list_file(it->path() / "boards.json");
  }
  return count;
}

// Compares whole components after lexical normalisation, without touching the file system: /a/b/c
// lies inside /a/b, but /a/bc does not. Empty components, such as the one a trailing slash leaves,
// are dropped, so /a/b/ equals /a/b.
bool is_same_or_inside(const fs::path& inner, const fs::path& outer) {
  auto parts = [](const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& part : p.lexically_normal()) {
      if (!part.empty()) out.push_back(part);
    }
    return out;
  };
  const auto in = parts(inner), out = parts(outer);
  return out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin());
}

// Falls back to the path unchanged when it cannot be resolved, for example when it does not exist.
fs::path resolved_or_as_is(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? path : resolved;
}

}  // namespace plixta::data_location
