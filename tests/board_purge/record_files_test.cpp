// The formats of sync-state.json and offline_queue.json.
#include <gtest/gtest.h>

#include "cloud/offline_queue/offline_queue.hpp"
#include "json/json.hpp"
#include "storage/storage_fixture.hpp"
#include "sync_state/sync_state.hpp"

namespace plixta::testing {
namespace {

using RecordFilesTest = StorageFixture;

TEST_F(RecordFilesTest, FreshSyncStateHasFourKeysAndKeepsItsDeviceId) {
  auto path = *sync_state::sync_state_path();
  auto first = sync_state::read_sync_state_locked(path);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->device_id.size(), 36u);
  auto written = *json::parse(read(path));
  EXPECT_EQ(written.if_object()->size(), 4u);
  EXPECT_EQ(read(path).rfind("{\n  \"deviceId\": ", 0), 0u);
  EXPECT_EQ(sync_state::read_sync_state_locked(path)->device_id, first->device_id);
}

TEST(SyncStateFormatTest, ReadingRules) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  const Case cases[] = {
      {"", "while parsing"},
      {"{}", "missing field `deviceId`"},
      {R"({"deviceId":""})", ""},
      {R"({"deviceId":"d","userId":null,"lastSyncAt":null,"pendingOperations":[{"operationType":"x","targetType":"y","targetId":"z","queuedAt":"t","boardId":null}]})", ""},
      {R"({"deviceId":"d","autoDeleteOrphanedBoards":null})", "invalid type"},
      {R"({"deviceId":"d","boardMetadataFailureCounts":{"a":4294967295}})", ""},
      {R"({"deviceId":"d","boardMetadataFailureCounts":{"a":4294967296}})", "invalid value"},
      {R"({"deviceId":"d","boardMetadataFailureCounts":{"a":1.0}})", "invalid value"},
      {R"({"deviceId":"d","deviceId":"e"})", "duplicate field `deviceId`"},
      {R"({"deviceId":"d","pendingOperations":[{"operationType":"x","targetType":"y","targetId":"z"}]})",
       "missing field `queuedAt`"},
  };
  for (const auto& c : cases) {
    auto state = sync_state::parse_sync_state(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(state) << c.text << ": " << state.error();
    } else {
      ASSERT_FALSE(state) << c.text;
      EXPECT_NE(state.error().find(c.error), std::string::npos) << state.error();
    }
  }
  // Later duplicates in a count map win; empty collections are not written back.
  auto state = sync_state::parse_sync_state(R"({"deviceId":"d","pendingBoardMetadataRefresh":{"a":1,"a":2},"quarantinedBoardIds":[]})");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->pending_board_metadata_refresh.at("a"), 2u);
  EXPECT_EQ(json::write_compact(sync_state::to_json(*state)),
            R"({"deviceId":"d","pendingOperations":[],"autoDeleteOrphanedBoards":false,"pendingBoardMetadataRefresh":{"a":2},"boardOrderAdopted":false})");
}

TEST(OfflineQueueFormatTest, StatusFormsAndRoundTrip) {
  auto op = [](std::string status) {
    return R"({"operations":[{"id":"o","operationType":"upload_image","boardId":"b","data":{"k":[1]},"createdAt":"t")" +
           status + R"(}],"lastModified":"t"})";
  };
  struct Case {
    std::string status;
    std::string error;
  };
  const Case cases[] = {
      {"", ""},
      {R"(,"status":"failed")", ""},
      {R"(,"status":{"conflicted":null})", ""},
      {R"(,"status":"Pending")",
       "unknown variant `Pending`, expected one of `pending`, `processing`, `completed`, `failed`, `conflicted`"},
      {R"(,"status":null)", "expected value"},
      {R"(,"status":{"failed":1})", "expected unit"},
      {R"(,"retryCount":2147483648)", "invalid type"},
  };
  for (const auto& c : cases) {
    auto queue = cloud::offline_queue::read_offline_queue(op(c.status));
    if (c.error.empty()) {
      EXPECT_TRUE(queue) << c.status << ": " << queue.error();
    } else {
      ASSERT_FALSE(queue) << c.status;
      EXPECT_NE(queue.error().find(c.error), std::string::npos) << queue.error();
    }
  }
  auto queue = cloud::offline_queue::read_offline_queue(op(""));
  EXPECT_EQ(queue->version, "1.0.0");
  std::string text = cloud::offline_queue::write_offline_queue_json(*queue);
  EXPECT_NE(text.find("\"elementId\": null"), std::string::npos);
  EXPECT_NE(text.find("\"status\": \"pending\""), std::string::npos);
  EXPECT_EQ(text.find("lastError"), std::string::npos);
  auto again = cloud::offline_queue::read_offline_queue(text);
  ASSERT_TRUE(again);
  EXPECT_EQ(cloud::offline_queue::write_offline_queue_json(*again), text);
}

}  // namespace
}  // namespace plixta::testing
