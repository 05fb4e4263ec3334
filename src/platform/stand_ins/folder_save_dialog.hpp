#pragma once
// Dialogs without a window, for the test host. Started with
// `--save-dialog-folder DIR` its save dialog answers DIR/<suggested name>,
// and refuses a suggested name that is empty, "." or "..", or holds a slash
// or NUL. Started with `--folder-dialog-folder DIR` its folder dialog (an
// open dialog for directories) answers DIR; started with `--open-dialog-file
// PATH` its file open dialog answers PATH. Any other dialog chooses nothing.
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/services.hpp"

namespace plixta::platform::stand_ins {

struct DialogFolders {
  std::optional<std::filesystem::path> save_into;
  std::optional<std::filesystem::path> folder_chosen;
  std::optional<std::filesystem::path> file_chosen;
};

std::shared_ptr<Dialogs> folder_dialogs(DialogFolders folders);

}  // namespace plixta::platform::stand_ins
