/*
 * Tests Channel, which holds at most one event sink. Events emitted with no sink connected are
 * dropped. A sink connected while four threads emit receives every event. The sink can be swapped
 * while a sender is running. Separate channels, reached through the free emit on a shared pointer,
 * never see each other's events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "events/events.hpp"

namespace plixta::events {
namespace {

TEST(Events, ReachTheConnectedSinkAndAreDroppedWithoutOne) {
  std::mutex mutex;
  // Sink calls arrive from four sender threads at once, so every append goes through the mutex.
  std::vector<std::pair<std::string, json::Value>> seen;
  Channel channel;
  // A string payload: the is_integer checks below would fail if this event, or the trailing
  // "after" event, were delivered.
  channel.emit("image-optimized", json::Value("lost"));

  channel.connect([&](std::string_view name, const json::Value& payload) {
    std::lock_guard lock(mutex);
    seen.emplace_back(std::string(name), payload);
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([t, &channel] {
      for (int i = 0; i < 25; ++i) channel.emit("sync-progress", json::Value(t * 100 + i));
    });
  }
  for (auto& s : senders) s.join();
  channel.connect(nullptr);
  channel.emit("sync-progress", json::Value("after"));

  // Four senders times 25 events each; nothing from before connect or after the reset may be
  // counted.
  ASSERT_EQ(seen.size(), 100u);
  for (const auto& [name, payload] : seen) {
    EXPECT_EQ(name, "sync-progress");
    EXPECT_TRUE(payload.is_integer());
  }
}

TEST(Events, ASinkMayBeReplacedWhileEventsAreSent) {
  Channel channel;
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread sender([&] {
    while (!stop) channel.emit("board-changed", json::Value());
  });
  // Each connect replaces the sink while the sender keeps emitting. The test only requires no
  // crash or hang, so delivered is never checked.
  for (int i = 0; i < 200; ++i) channel.connect([&](std::string_view, const json::Value&) { ++delivered; });
  stop = true;
  sender.join();
  channel.connect(nullptr);
  SUCCEED();
}

// Two applications in one process (two test hosts, or a test beside the
// host) keep their events apart.
TEST(Events, ChannelsAreIndependent) {
  auto a = std::make_shared<Channel>();
  auto b = std::make_shared<Channel>();
  std::vector<std::string> to_a, to_b;
  a->connect([&](std::string_view name, const json::Value&) { to_a.emplace_back(name); });
  b->connect([&](std::string_view name, const json::Value&) { to_b.emplace_back(name); });
  emit(a, "one", json::Value());
  emit(b, "two", json::Value());
  // A null channel is accepted, and the event goes nowhere.
  emit(nullptr, "nowhere", json::Value());
  EXPECT_EQ(to_a, std::vector<std::string>{"one"});
  EXPECT_EQ(to_b, std::vector<std::string>{"two"});
}

}  // namespace
}  // namespace plixta::events
