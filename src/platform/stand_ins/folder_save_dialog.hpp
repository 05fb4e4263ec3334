#pragma once
// A save "dialog" without a window, for the test host started with
// `--save-dialog-folder DIR`: it answers DIR/<suggested name>, and refuses a
// suggested name that is empty, "." or "..", or holds a slash or NUL. Its
// open dialog chooses nothing.
#include <filesystem>
#include <memory>

#include "platform/services.hpp"

namespace plixta::platform::stand_ins {

std::shared_ptr<Dialogs> folder_save_dialog(std::filesystem::path folder);

}  // namespace plixta::platform::stand_ins
