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
  // The command's answer: a JSON value, or the error text.
  Result<json::Value> call(std::string name, std::string args_json) {
    auto args = json::parse(args_json);
    if (!args) return fail("bad test JSON: " + args.error());
    dispatch::Request request;
    request.name = std::move(name);
    request.body = std::move(*args);
    auto outcome = dispatch(std::move(request));
    if (!outcome) return fail(outcome.error());
    return std::get<json::Value>(*outcome);
  }

  std::filesystem::path board_path(const std::string& id) const { return local() / "boards" / ("board-" + id + ".json"); }
};

}  // namespace plixta::testing
