#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "events/events.hpp"

namespace plixta::events {
namespace {

TEST(Events, ReachTheInstalledSinkAndAreDroppedWithoutOne) {
  std::mutex mutex;
  std::vector<std::pair<std::string, json::Value>> seen;
  set_sink(nullptr);
  emit("image-optimized", json::Value("lost"));

  set_sink([&](std::string_view name, const json::Value& payload) {
    std::lock_guard lock(mutex);
    seen.emplace_back(std::string(name), payload);
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([t] {
      for (int i = 0; i < 25; ++i) emit("sync-progress", json::Value(t * 100 + i));
    });
  }
  for (auto& s : senders) s.join();
  set_sink(nullptr);
  emit("sync-progress", json::Value("after"));

  ASSERT_EQ(seen.size(), 100u);
  for (const auto& [name, payload] : seen) {
    EXPECT_EQ(name, "sync-progress");
    EXPECT_TRUE(payload.is_integer());
  }
}

TEST(Events, ASinkMayBeReplacedWhileEventsAreSent) {
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread sender([&] {
    while (!stop) emit("board-changed", json::Value());
  });
  for (int i = 0; i < 200; ++i) set_sink([&](std::string_view, const json::Value&) { ++delivered; });
  stop = true;
  sender.join();
  set_sink(nullptr);
  SUCCEED();
}

}  // namespace
}  // namespace plixta::events
