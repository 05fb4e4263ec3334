// The formats of sync-state.json and offline_queue.json.
#include <gtest/gtest.h>

#include "cloud/offline_queue/offline_queue.hpp"
#include "json/json.hpp"
#include "storage/storage_fixture.hpp"
#include "sync_state/sync_state.hpp"

namespace plixta::testing {
namespace {

using RecordFilesTest = StorageFixture;

// The first locked read yields a state with a 36-character device id and leaves a file behind.
// Reading again must give back that same id, so a stored id is kept instead of being made anew.
TEST_F(RecordFilesTest, FreshSyncStateHasFourKeysAndKeepsItsDeviceId) {
  auto path = *sync_state::sync_state_path();
  auto first = sync_state::read_sync_state_locked(path);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->device_id.size(), 36u);
  // Parses the file as it sits on disk, so the key count checks the stored form rather than the
  // in-memory struct.
  auto written = *json::parse(read(path));
  EXPECT_EQ(written.if_object()->size(), 4u);
  // rfind starting at position 0 can only match at the very start, which makes this a prefix test:
  // the file is indented by two spaces and deviceId is its first key.
  EXPECT_EQ(read(path).rfind("{\n  \"deviceId\": ", 0), 0u);
  EXPECT_EQ(sync_state::read_sync_state_locked(path)->device_id, first->device_id);
}

TEST(SyncStateFormatTest, ReadingRules) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // Each row pairs an input with a fragment the error must contain. Together they show that
  // deviceId is the one required field. userId, lastSyncAt and boardId accept null, but
  // autoDeleteOrphanedBoards does not. Count values must be integers within u32: 4294967295 reads,
  // while 4294967296 and 1.0 do not.
  const Case cases[] = {
      {"", "while parsing"},
      {"{}", "missing field `deviceId`"},
      {R"({"deviceId":""})", ""},
      {R"({"deviceId":"d","userId":null,"lastSyncAt":null,"pendingOperations":[{"operationType":"x","targetType":"y","targetId":"z","queuedAt":"t","boardId":null}]})", ""},
      {R"({"deviceId":"d","autoDeleteOrphanedBoards":null})", "invalid type"},
      {R"({"deviceId":"d","boardMetadataFailureCounts":{"a":4294967295}})", ""},
      {R"({"deviceId":"d","boardMetadataFailureCounts":{"a":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"deviceId":"d","boardMetadataFailureCounts":{"a":1.0}})", "invalid type: floating point `1.0`, expected u32"},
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
      // Errors are matched by substring, so only the named phrase is fixed and not the position
      // text around it.
      EXPECT_NE(state.error().find(c.error), std::string::npos) << state.error();
    }
  }
  // Later duplicates in a count map win; empty collections are not written back.
  auto state = sync_state::parse_sync_state(R"({"deviceId":"d","pendingBoardMetadataRefresh":{"a":1,"a":2},"quarantinedBoardIds":[]})");
  ASSERT_TRUE(state);
  // Unlike the repeated deviceId refused above, a key repeated inside a count map is no error, and
  // the later value, 2, is the one kept.
  EXPECT_EQ(state->pending_board_metadata_refresh.at("a"), 2u);
  // The written form keeps pendingOperations even when it is empty and writes both booleans. It
  // drops the absent userId, lastSyncAt and failure-count map. Fields come out in a fixed order,
  // not in the order of the input.
  EXPECT_EQ(json::write_compact(sync_state::to_json(*state)),
            R"({"deviceId":"d","pendingOperations":[],"autoDeleteOrphanedBoards":false,"pendingBoardMetadataRefresh":{"a":2},"boardOrderAdopted":false})");
}

TEST(OfflineQueueFormatTest, StatusFormsAndRoundTrip) {
  // Builds a one-operation queue with the status text spliced in right after createdAt. Each
  // fragment carries its own leading comma, so the empty fragment leaves status out entirely.
  auto op = [](std::string status) {
    return R"({"operations":[{"id":"o","operationType":"upload_image","boardId":"b","data":{"k":[1]},"createdAt":"t")" +
           status + R"(}],"lastModified":"t"})";
  };
  struct Case {
    std::string status;
    std::string error;
  };
  // Status reads as a lowercase string or as a one-key object whose value is null. A capitalised
  // name, a null status and a non-null payload are all refused. A retryCount of 2147483648, one
  // past the i32 maximum, is out of range.
  const Case cases[] = {
      {"", ""},
      {R"(,"status":"failed")", ""},
      {R"(,"status":{"conflicted":null})", ""},
      {R"(,"status":"Pending")",
       "unknown variant `Pending`, expected one of `pending`, `processing`, `completed`, `failed`, `conflicted`"},
      {R"(,"status":null)", "expected value"},
      {R"(,"status":{"failed":1})", "expected unit"},
      {R"(,"retryCount":2147483648)", "invalid value: integer `2147483648`, expected i32"},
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
  // The input has no version, so the reader fills in "1.0.0".
  auto queue = cloud::offline_queue::read_offline_queue(op(""));
  EXPECT_EQ(queue->version, "1.0.0");
  std::string text = cloud::offline_queue::write_offline_queue_json(*queue);
  // An absent elementId is written back as an explicit null, while an absent lastError is left out
  // of the text entirely. The status, also absent from the input, comes out as "pending".
  EXPECT_NE(text.find("\"elementId\": null"), std::string::npos);
  EXPECT_NE(text.find("\"status\": \"pending\""), std::string::npos);
  EXPECT_EQ(text.find("lastError"), std::string::npos);
  auto again = cloud::offline_queue::read_offline_queue(text);
  ASSERT_TRUE(again);
  // Reading the written text and writing it again must give identical bytes, so the writer's
  // output is stable under its own reader.
  EXPECT_EQ(cloud::offline_queue::write_offline_queue_json(*again), text);
}

// The positional array form of the records, and what a short or long array says.
TEST(RecordFilesFormatTest, PositionalForms) {
  struct Case {
    std::string text;
    std::string error;  // empty: reads; else the error must start with it
  };
  auto check = [](const Case& c, const auto& result) {
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.text << "\n  " << result.error();
    } else {
      ASSERT_FALSE(result) << c.text;
      EXPECT_TRUE(result.error().starts_with(c.error + " at line 1 column ")) << c.text << "\n  " << result.error();
    }
  };
  // In array form a SyncState needs at least its first three positions and at most twelve, yet
  // every too-short error names 12. A PendingOperation needs exactly five, so its boardId slot
  // must be present even when null. A null is refused where deviceId's string or the
  // pendingOperations sequence is expected.
  const Case sync_cases[] = {
      {R"([null,"d",null])", ""},
      {R"(["u","d","t",[["delete","board","c","q",null]],true,"w",["x"],{"a":1},{},{},[],true])", ""},
      {R"(["u","d","t",[["delete","board","c","q"]]])",
       "invalid length 4, expected struct PendingOperation with 5 elements"},
      {R"(["u","d","t",[[]]])", "invalid length 0, expected struct PendingOperation with 5 elements"},
      {R"(["u","d","t",[["a","b","c","q",null,1]]])", "invalid length 6, expected 5 elements in sequence"},
      {R"([null,"d"])", "invalid length 2, expected struct SyncState with 12 elements"},
      {"[]", "invalid length 0, expected struct SyncState with 12 elements"},
      {R"([null,"d",null,[],false,null,[],{},{},{},[],false,1])", "invalid length 13, expected 12 elements in sequence"},
      {R"([null,null,null])", "invalid type: null, expected a string"},
      {R"([null,"d",null,null])", "invalid type: null, expected a sequence"},
  };
  for (const Case& c : sync_cases) check(c, sync_state::parse_sync_state(c.text));

  // An eight-element array: later positions take their defaults. The eighth position is the
  // failure-count map, and there too a repeated key keeps its last value.
  auto state = sync_state::parse_sync_state(
      R"(["u","d","t",[["delete","board","c","q","b"]],true,"w",["x"],{"a":1,"a":2}])");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->user_id, "u");
  // The fifth element of a pending-operation array is its board id.
  EXPECT_EQ(state->pending_operations.at(0).board_id, "b");
  EXPECT_TRUE(state->auto_delete_orphaned_boards);
  EXPECT_EQ(state->board_metadata_failure_counts.at("a"), 2u);
  // The array stopped before board_order_adopted, so it defaults to false.
  EXPECT_FALSE(state->board_order_adopted);

  // The first six fields of an operation with the closing bracket left off, so each case can
  // append more positions before closing it.
  const std::string op = R"(["o","upload_image","b",null,{"k":1},"t")";
  // An OfflineOperation reads with six to ten positions, while an OfflineQueue needs exactly
  // three. In object form a repeated key is refused both at the top level and inside an operation,
  // and the duplicate id is what gets reported even though other fields are missing.
  const Case queue_cases[] = {
      {R"(["1.0.0",[)" + op + R"(]],"m"])", ""},
      {R"(["1.0.0",[)" + op + R"(,3,{"failed":null},"e","n"]],"m"])", ""},
      {R"(["1.0.0",[["o","upload_image","b",null,{"k":1}]],"m"])",
       "invalid length 5, expected struct OfflineOperation with 10 elements"},
      {R"(["1.0.0",[["o","upload_image","b"]],"m"])",
       "invalid length 3, expected struct OfflineOperation with 10 elements"},
      {R"(["1.0.0",[)" + op + R"(,0,"pending",null,null,1]],"m"])", "invalid length 11, expected 10 elements in sequence"},
      {R"(["1.0.0",[)" + op + R"(,0,"done"]],"m"])", "unknown variant `done`, expected one of `pending`, `processing`, `completed`, `failed`, `conflicted`"},
      {R"(["1.0.0",[]])", "invalid length 2, expected struct OfflineQueue with 3 elements"},
      {"[]", "invalid length 1, expected struct OfflineQueue with 3 elements"},
      {R"(["1.0.0",[],"m",1])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"operations":[],"operations":[],"lastModified":"m"})", "duplicate field `operations`"},
      {R"({"operations":[{"id":"o","id":"p"}],"lastModified":"m"})", "duplicate field `id`"},
  };
  for (const Case& c : queue_cases) check(c, cloud::offline_queue::read_offline_queue(c.text));

  // A version other than "1.0.0" is kept as read. Positions seven and eight carry the retry count
  // and the status, and nothing sets the element id or the last error.
  auto queue = cloud::offline_queue::read_offline_queue(R"(["0.9",[)" + op + R"(,3,"failed"]],"m"])");
  ASSERT_TRUE(queue) << queue.error();
  EXPECT_EQ(queue->version, "0.9");
  ASSERT_EQ(queue->operations.size(), 1u);
  EXPECT_EQ(queue->operations[0].retry_count, 3);
  EXPECT_EQ(queue->operations[0].status, cloud::offline_queue::OperationStatus::failed);
  // data keeps the object given in the fifth position unchanged.
  EXPECT_EQ(json::write_compact(queue->operations[0].data), R"({"k":1})");
  EXPECT_FALSE(queue->operations[0].element_id);
  EXPECT_FALSE(queue->operations[0].last_error);
}

}  // namespace
}  // namespace plixta::testing
