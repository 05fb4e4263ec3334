#pragma once
// One test's own data root: a fresh temporary folder as XDG_DATA_HOME, nobody
// signed in, and a dispatcher over the commands that `Register` adds (the
// table is built once per test program), so tests drive commands the way the
// page does. Removed again after the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.hpp"
#include "json/json.hpp"
#include "user_data/user_data.hpp"

namespace plixta::testing {

using RegisterCommands = void (*)(dispatch::CommandTable&);

template <RegisterCommands Register>
class DataFolderTest : public ::testing::Test {
 public:
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::filesystem::path& p, std::string_view bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("plixta-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    user_data::clear_current_user();
  }
  void TearDown() override {
    user_data::clear_current_user();
    std::filesystem::remove_all(root_);
  }

  // Runs one command through the dispatcher and waits for its outcome.
  static dispatch::Outcome dispatch(dispatch::Request request) {
    std::promise<dispatch::Outcome> promise;
    auto future = promise.get_future();
    dispatch::Dispatcher(table()).dispatch_or_reject(std::move(request),
                                                     [&](dispatch::Outcome o) { promise.set_value(std::move(o)); });
    return future.get();
  }

  // The command's answer: a JSON value, or the error text.
  static Result<json::Value> call(std::string name, std::string args_json = "{}") {
    auto args = json::parse(args_json);
    if (!args) return fail("bad test JSON: " + args.error());
    dispatch::Request request;
    request.name = std::move(name);
    request.body = std::move(*args);
    auto outcome = dispatch(std::move(request));
    if (!outcome) return fail(outcome.error());
    return std::get<json::Value>(*outcome);
  }

  std::filesystem::path app() const { return root_ / "com.plixta.desktop"; }
  std::filesystem::path local() const { return app() / "local"; }

  std::filesystem::path root_;

 private:
  static const dispatch::CommandTable& table() {
    static const dispatch::CommandTable* commands = [] {
      auto* t = new dispatch::CommandTable;
      Register(*t);
      return t;
    }();
    return *commands;
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

}  // namespace plixta::testing
