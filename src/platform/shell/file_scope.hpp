#pragma once
// The paths the page may read whole through "plugin:fs|read_file": the
// application's data folder and everything below it, plus what the user
// handed over since start (files chosen in the open dialog, paths dropped on
// the window). Admissions last as long as the scope. The application makes
// one and hands it to the plugins and the window (which admits every dropped
// path). Thread-safe.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace plixta::platform::shell {

class FileReadScope {
 public:
  void set_root(const std::filesystem::path& root);  // the "$APPDATA/**" base
  void admit_file(const std::filesystem::path& file);
  void admit_tree(const std::filesystem::path& folder);  // the folder and everything below it
  // Admits a dropped path: a file as that file, anything else as a tree.
  void admit_dropped(const std::filesystem::path& path);
  // True for an absolute path that, with links resolved, lies in the scope.
  bool allows(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> trees_;
  std::vector<std::filesystem::path> files_;
};

}  // namespace plixta::platform::shell
