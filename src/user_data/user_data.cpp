/*
 * Resolves the application's folders on disk from the XDG data home and the device config, and
 * keeps the process-wide current user behind a mutex. Nothing is cached: xdg_data_home gives the
 * base, resolve_app_data_dir adds the app identifier, resolve_data_dir may swap in an accessible
 * custom folder, and the user or local folder sits under that location. subfolder takes a parent
 * Result, so the first failure's text passes up unchanged. The user slot is read as a copy and set
 * only after validation, so no disk work runs under the lock.
 */
#include "user_data/user_data.hpp"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "device_config/device_config.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"

namespace plixta::user_data {
namespace fs = std::filesystem;
namespace {

// Function-local statics give one mutex and one user slot per process, both built on first use.
std::mutex& user_mutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& user_slot() {
  static std::optional<std::string> user;
  return user;
}

Result<fs::path> xdg_data_home() {
  // XDG asks for an absolute path; a relative value is ignored like an unset one.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  // HOME must also be absolute; when it is unset or relative, every folder function in this file
  // fails with this text.
  if (!home || *home != '/') return fail("Failed to get app data directory: HOME is not set");
  return fs::path(home) / ".local" / "share";
}

Status create_dirs(const fs::path& dir, std::string_view failure_prefix) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(fmt::format("{}{}", failure_prefix, ec.message()));
  return {};
}

// A failed parent is returned as it is, keeping its first message: with HOME unset, images_dir
// answers "Failed to get app data directory: HOME is not set".
Result<fs::path> subfolder(Result<fs::path> parent, std::string_view name, std::string_view failure_prefix) {
  if (!parent) return parent;
  fs::path dir = *parent / name;
  PLIXTA_CHECK(create_dirs(dir, failure_prefix));
  return dir;
}

}  // namespace

Result<fs::path> resolve_app_data_dir() {
  PLIXTA_TRY(fs::path base, xdg_data_home());
  fs::path root = base / kAppIdentifier;
  PLIXTA_CHECK(create_dirs(root, "Failed to create app data directory: "));
  return root;
}

Result<fs::path> resolve_data_dir() {
  PLIXTA_TRY(fs::path root, resolve_app_data_dir());
  // With no data_directory in the config, the root stays in force; a custom folder that is not
  // accessible is only logged, and the root is used in its place.
  auto custom = device_config::load_device_config(root).data_directory;
  if (!custom) return root;
  if (device_config::is_accessible_dir(*custom)) {
    log::debug("device_config", "Using custom data directory: {}", *custom);
    return fs::path(*custom);
  }
  log::warn("device_config", "Custom data directory is not accessible: {}", *custom);
  return root;
}

std::optional<std::string> current_user_id() {
  std::lock_guard lock(user_mutex());
  return user_slot();
}

Status set_current_user(std::optional<std::string> user_id) {
  // Validation runs before the lock is taken, so a refused id returns early and the previous user
  // stays set.
  if (user_id) PLIXTA_CHECK(security::validate_user_id(*user_id));
  std::lock_guard lock(user_mutex());
  user_slot() = std::move(user_id);
  return {};
}

void clear_current_user() {
  std::lock_guard lock(user_mutex());
  user_slot().reset();
}

Result<fs::path> user_data_dir(std::string_view user_id) {
  PLIXTA_CHECK(security::validate_user_id(user_id));
  PLIXTA_TRY(fs::path location, resolve_data_dir());
  // The id was validated above before it becomes a path component.
  fs::path dir = location / "users" / std::string(user_id);
  PLIXTA_CHECK(create_dirs(dir, "Failed to create user data directory: "));
  return dir;
}

Result<fs::path> local_data_dir() {
  return subfolder(resolve_data_dir(), "local", "Failed to create local data directory: ");
}

Result<fs::path> current_data_dir() {
  auto user = current_user_id();  // one copy; the lock is released before any disk work
  if (user) return user_data_dir(*user);
  return local_data_dir();
}

Result<fs::path> images_dir() {
  return subfolder(current_data_dir(), "images", "Failed to create images directory: ");
}

Result<fs::path> boards_dir() {
  return subfolder(current_data_dir(), "boards", "Failed to create boards directory: ");
}

Result<fs::path> quarantine_dir() {
  return subfolder(current_data_dir(), "quarantine", "Failed to create quarantine directory: ");
}

Result<std::vector<std::string>> list_users() {
  PLIXTA_TRY(fs::path location, resolve_data_dir());
  fs::path users = location / "users";
  std::error_code ec;
  // A missing users folder, or an error while checking it, gives an empty list rather than a
  // failure.
  if (!fs::is_directory(users, ec)) return std::vector<std::string>{};
  fs::directory_iterator it(users, ec);
  if (ec) return fail(fmt::format("Failed to read users directory: {}", ec.message()));
  std::vector<std::string> ids;
  // increment reports errors through ec, which is checked at the top of each pass; an error on the
  // last step ends the loop, so ec is checked once more after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(fmt::format("Failed to read directory entry: {}", ec.message()));
    std::error_code kind_ec;
    // Entries whose kind cannot be read are skipped, not treated as failures.
    if (!fs::is_directory(it->path(), kind_ec) || kind_ec) continue;
    std::string name = it->path().filename().string();
    if (!security::validate_user_id(name)) continue;  // also leaves out names that are not UTF-8
    ids.push_back(std::move(name));
  }
  if (ec) return fail(fmt::format("Failed to read directory entry: {}", ec.message()));
  return ids;
}

// "u1/b2/p.webp" passes; "p.webp" (no slash), "/u1/p" and "C:/x" fail.
bool is_relative_slash_path(std::string_view text) {
  return !text.empty() && text.front() != '/' && text.find('\\') == std::string_view::npos &&
         text.find(':') == std::string_view::npos && text.find('/') != std::string_view::npos;
}

}  // namespace plixta::user_data
