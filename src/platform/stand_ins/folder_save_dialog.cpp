/*
 * Implements the test host's windowless dialogs from one fixed DialogFolders value. The open
 * dialog answers the folder or the file, depending on options.directory. The save dialog joins a
 * suggested plain file name onto the export folder. Every case that is not configured answers an
 * empty optional, which means nothing was chosen.
 */
#include "platform/stand_ins/folder_save_dialog.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace plixta::platform::stand_ins {
namespace {

class FolderDialogs final : public Dialogs {
 public:
  explicit FolderDialogs(DialogFolders folders) : folders_(std::move(folders)) {}
  void open(OpenDialogOptions options, Answer<std::optional<std::vector<std::string>>> answer) override {
    if (options.directory && folders_.folder_chosen) {
      return answer(std::optional<std::vector<std::string>>(std::vector<std::string>{folders_.folder_chosen->string()}));
    }
    if (!options.directory && folders_.file_chosen) {
      return answer(std::optional<std::vector<std::string>>(std::vector<std::string>{folders_.file_chosen->string()}));
    }
    answer(std::optional<std::vector<std::string>>{});
  }
  void save(SaveDialogOptions options, Answer<std::optional<std::string>> answer) override {
    if (!folders_.save_into) return answer(std::optional<std::string>{});
    const std::string name = options.default_path.value_or("");
    // The two-character view holds both '/' and NUL, so find_first_of tests for each of them; a
    // view built from "/\0" alone would stop at the NUL and test only the slash. For example,
    // "a/b" and ".." are both refused.
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      return answer(fail("the test host's export folder takes a plain file name"));
    }
    answer(std::optional<std::string>((*folders_.save_into / name).string()));
  }

 private:
  DialogFolders folders_;
};

}  // namespace

std::shared_ptr<Dialogs> folder_dialogs(DialogFolders folders) {
  return std::make_shared<FolderDialogs>(std::move(folders));
}

}  // namespace plixta::platform::stand_ins
