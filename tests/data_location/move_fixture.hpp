/*
 * Gives each test a data folder whose command table holds the storage and data-location commands,
 * and routes the one process-wide event channel into a per-test list of progress payloads under a
 * mutex. SetUp connects the recorder after the base set-up; TearDown disconnects it and clears the
 * move and file-write test hooks before the base tear-down, so none carries into the next test.
 * Tests build a location, call change_data_location through move_to, then compare file trees and
 * recorded phases.
 */
#pragma once
// A temporary data root with the storage and data-location commands, a
// recorder of `data-move-progress` events, and a small data location made of
// board indexes, board files and pictures of several sizes.
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data_location/commands.hpp"
#include "data_location/move_testing.hpp"
#include "events/events.hpp"
#include "files/atomic_write_testing.hpp"
#include "json/json.hpp"
#include "storage/commands.hpp"
#include "support/data_folder.hpp"

namespace plixta::testing {

// The events the move commands of these tests report; the fixture records them.
inline const std::shared_ptr<events::Channel>& move_events() {
  // A function-local static gives one channel for the whole process, so the commands registered
  // through the plain function and each fixture's recorder meet on the same object.
  static const auto channel = std::make_shared<events::Channel>();
  return channel;
}

inline void register_move_commands(dispatch::CommandTable& table) {
  storage::register_storage_commands(table);
  data_location::register_data_location_commands(table, move_events());
}

class MoveFixture : public DataFolderTest<register_move_commands> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Only progress events are kept; on_event_ runs with events_mutex_ held, so a hook that calls
    // phases, last_event or clear_events would block on this non-recursive mutex.
    move_events()->connect([this](std::string_view name, const json::Value& payload) {
      if (name != "data-move-progress") return;
      std::lock_guard lock(events_mutex_);
      events_.push_back(payload);
      if (on_event_) on_event_(payload);
    });
  }
  void TearDown() override {
    move_events()->connect(nullptr);
    data_location::testing::crash_at(std::nullopt);
    data_location::testing::after_copy(nullptr);
    data_location::testing::fail_target_write(std::nullopt);
    data_location::testing::free_space_reads(std::nullopt);
    files::testing::fail_at(std::nullopt);
    DataFolderTest::TearDown();
  }

  static std::string quoted(const std::filesystem::path& p) {
    std::string out;
    // Escaping through the JSON writer keeps paths with quotes or backslashes valid inside the
    // request body.
    json::append_string(out, p.string());
    return out;
  }
  Result<json::Value> move_to(const std::filesystem::path& target, bool move_data = true) {
    return call("change_data_location",
                "{\"newPath\":" + quoted(target) + ",\"moveData\":" + (move_data ? "true" : "false") + "}");
  }

  // local/ with two boards and pictures, users/u1/ with one board: 12 files.
  void make_data_location(const std::filesystem::path& location) {
    write(location / "local" / "boards.json", R"({"version":"0.5.0","boards":[{"id":"b1"},{"id":"b2"}]})");
    write(location / "local" / "boards" / "board-b1.json", R"({"board":{},"elements":[],"viewport":{}})");
    write(location / "local" / "boards" / "board-b2.json", R"({"board":{},"elements":[],"viewport":{}})");
    for (int i = 0; i < 6; ++i)
      write(location / "local" / "images" / ("p" + std::to_string(i) + ".png"), std::string(1000 + i * 300'000, char('a' + i)));
    write(location / "local" / "images" / "empty.png", "");
    write(location / "users" / "u1" / "boards.json", R"({"version":"0.5.0","boards":[{"id":"c1"}]})");
    write(location / "users" / "u1" / "boards" / "board-c1.json", R"({"board":{},"elements":[],"viewport":{}})");
  }

  // Every regular file below `folder` by relative path, with its bytes.
  static std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    // A missing folder yields an empty map instead of letting the directory iterator throw.
    if (!std::filesystem::exists(folder, ec)) return files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) {
      // Keys use generic '/' separators, which the prefix checks in data_part rely on.
      if (it->is_regular_file()) files[it->path().lexically_relative(folder).generic_string()] = read(it->path());
    }
    return files;
  }
  // The data part of a tree: local/ and users/.
  static std::map<std::string, std::string> data_part(const std::filesystem::path& folder) {
    auto files = tree(folder);
    std::erase_if(files, [](const auto& f) { return !f.first.starts_with("local/") && !f.first.starts_with("users/"); });
    return files;
  }

  std::vector<std::string> phases() {
    std::lock_guard lock(events_mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      const std::string phase = *e.find("phase")->if_string();
      // Runs of one phase collapse: copying, copying, verifying, copying gives copying, verifying,
      // copying.
      if (out.empty() || out.back() != phase) out.push_back(phase);
    }
    return out;
  }
  json::Value last_event() {
    std::lock_guard lock(events_mutex_);
    return events_.empty() ? json::Value() : events_.back();
  }
  void clear_events() {
    std::lock_guard lock(events_mutex_);
    events_.clear();
  }

  std::filesystem::path journal() const { return app() / "migration_state.json"; }
  std::filesystem::path config() const { return app() / "config.json"; }

  std::mutex events_mutex_;
  std::vector<json::Value> events_;
  std::function<void(const json::Value&)> on_event_;
};

}  // namespace plixta::testing
