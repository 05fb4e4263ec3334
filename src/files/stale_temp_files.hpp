#pragma once
// Removal of the temporary files that `atomic_write` leaves behind when its
// process is killed between creating the file and renaming it over the
// target. Run once at start: a file is removed only when its name has the
// temporary form ("<name>.tmp.<process id>.<number>") and the process named
// in it is no longer running, so a write in flight in another running
// instance is never touched.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace plixta::files {

// The process id in a temporary file name, or nothing for any other name.
std::optional<std::int64_t> temp_file_owner(std::string_view file_name);

struct StaleTempSweep {
  std::uint64_t removed = 0;
  std::uint64_t bytes = 0;
};

// Walks `folder` and its subfolders (links are not followed; folders named
// in `skip` are passed over) and removes the stale temporary files.
StaleTempSweep remove_stale_temp_files(const std::filesystem::path& folder,
                                       std::initializer_list<std::string_view> skip = {});

}  // namespace plixta::files
