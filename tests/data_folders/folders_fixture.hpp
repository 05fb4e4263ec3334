#pragma once
// A temporary data root with the data-folder commands and helpers that write
// small data folders: an index, board files that use pictures, the pictures.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data_folders/commands.hpp"
#include "data_folders/move_testing.hpp"
#include "files/atomic_write_testing.hpp"
#include "json/json.hpp"
#include "support/data_folder.hpp"

namespace plixta::testing {

class FoldersFixture : public DataFolderTest<data_folders::register_data_folder_commands> {
 protected:
  void TearDown() override {
    data_folders::testing::fail_renames(std::nullopt);
    files::testing::fail_at(std::nullopt);
    DataFolderTest::TearDown();
  }

  // A board file whose image elements use these pictures.
  static void board_file(const std::filesystem::path& folder, const std::string& id, std::initializer_list<std::string> pictures) {
    std::string elements;
    for (const auto& p : pictures) {
      if (!elements.empty()) elements += ",";
      elements += R"({"type":"image","src":"u/b/)" + p + R"(","thumbnailSrc":")" + p + R"(_thumb"})";
    }
    write(folder / "boards" / ("board-" + id + ".json"), R"({"board":{},"elements":[)" + elements + R"(],"viewport":{}})");
  }
  static void pictures(const std::filesystem::path& folder, std::initializer_list<std::string> names) {
    for (const auto& n : names) write(folder / "images" / n, "picture " + n);
  }
  static json::Value read_json(const std::filesystem::path& p) { return *json::parse(read(p)); }
  // The ids an index lists, in order.
  static std::vector<std::string> listed(const std::filesystem::path& index) {
    std::vector<std::string> ids;
    const json::Value doc = read_json(index);
    for (const auto& b : *doc.find("boards")->if_array()) {
      const json::Value* id = b.find("id");
      ids.push_back(id && id->is_string() ? *id->if_string() : "?");
    }
    return ids;
  }
  static std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      names.insert(it->path().filename().string());
    return names;
  }
  // Every regular file below `folder` by relative path, with its bytes.
  static std::map<std::string, std::string> tree_of(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) files[it->path().lexically_relative(folder).generic_string()] = read(it->path());
    }
    return files;
  }
  std::filesystem::path user(const std::string& id) const { return app() / "users" / id; }
};

}  // namespace plixta::testing
