#pragma once
// Replacing the running executable with a verified package, atomically: the
// bytes are written beside the executable, read back and compared, then
// renamed over it. A failure at any step removes what was written beside and
// leaves the old executable exactly as it was.
#include <filesystem>
#include <functional>
#include <string_view>

#include "util/result.hpp"

namespace plixta::update {

// The three steps, replaceable so that tests can fail each one.
struct InstallSteps {
  // Creates `temp` (which must not exist) with `bytes`, flushed, with `mode`.
  std::function<Status(const std::filesystem::path& temp, std::string_view bytes, std::filesystem::perms mode)> write;
  // Reads `temp` back and compares it with `bytes`.
  std::function<Status(const std::filesystem::path& temp, std::string_view bytes)> verify;
  // Renames `temp` over `target` and flushes the folder.
  std::function<Status(const std::filesystem::path& temp, const std::filesystem::path& target)> rename;
};

InstallSteps default_install_steps();

// The sibling name the package is written to first.
std::filesystem::path staging_path_for(const std::filesystem::path& target);

// `bytes` must already have passed the signature check.
Status install_executable(const std::filesystem::path& target, std::string_view bytes,
                          const InstallSteps& steps = default_install_steps());

}  // namespace plixta::update
