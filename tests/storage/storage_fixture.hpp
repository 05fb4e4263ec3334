#pragma once
// A temporary data root (XDG_DATA_HOME) and a dispatcher with the storage
// commands, so tests drive the commands the way the page does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "dispatch/dispatcher.hpp"
#include "json/json.hpp"
#include "storage/commands.hpp"
#include "user_data/user_data.hpp"

namespace plixta::testing {

class StorageFixture : public ::testing::Test {
 public:
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("plixta-storage-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    user_data::clear_current_user();
    static dispatch::CommandTable* table = [] {
      auto* t = new dispatch::CommandTable;
      storage::register_storage_commands(*t);
      return t;
    }();
    table_ = table;
  }
  void TearDown() override {
    user_data::clear_current_user();
    std::filesystem::remove_all(root_);
  }

  // The command's answer: a JSON value, or the error text.
  Result<json::Value> call(std::string name, std::string args_json) {
    auto args = json::parse(args_json);
    if (!args) return fail("bad test JSON: " + args.error());
    dispatch::Request request;
    request.name = std::move(name);
    request.body = std::move(*args);
    std::promise<dispatch::Outcome> promise;
    auto future = promise.get_future();
    dispatch::Dispatcher(*table_).dispatch_or_reject(std::move(request),
                                                     [&](dispatch::Outcome o) { promise.set_value(std::move(o)); });
    auto outcome = future.get();
    if (!outcome) return fail(outcome.error());
    return std::get<json::Value>(*outcome);
  }

  std::filesystem::path local() const { return root_ / "com.plixta.desktop" / "local"; }
  std::filesystem::path board_path(const std::string& id) const { return local() / "boards" / ("board-" + id + ".json"); }

  static void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  std::filesystem::path root_;
  const dispatch::CommandTable* table_ = nullptr;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace plixta::testing
