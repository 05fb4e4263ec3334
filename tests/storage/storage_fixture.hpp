#pragma once
// The shared data-folder fixture with the storage commands, answering a
// command as its JSON value or error text.
#include <string>

#include "json/json.hpp"
#include "storage/commands.hpp"
#include "support/data_folder.hpp"

namespace plixta::testing {

class StorageFixture : public DataFolderTest<storage::register_storage_commands> {
 protected:
  std::filesystem::path board_path(const std::string& id) const { return local() / "boards" / ("board-" + id + ".json"); }
};

}  // namespace plixta::testing
