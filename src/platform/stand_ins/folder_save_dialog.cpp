#include "platform/stand_ins/folder_save_dialog.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace plixta::platform::stand_ins {
namespace {

class FolderSaveDialog final : public Dialogs {
 public:
  explicit FolderSaveDialog(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void open(OpenDialogOptions, Answer<std::optional<std::vector<std::string>>> answer) override {
    answer(std::optional<std::vector<std::string>>{});
  }
  void save(SaveDialogOptions options, Answer<std::optional<std::string>> answer) override {
    const std::string name = options.default_path.value_or("");
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      return answer(fail("the test host's export folder takes a plain file name"));
    }
    answer(std::optional<std::string>((folder_ / name).string()));
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

std::shared_ptr<Dialogs> folder_save_dialog(std::filesystem::path folder) {
  return std::make_shared<FolderSaveDialog>(std::move(folder));
}

}  // namespace plixta::platform::stand_ins
