/*
 * Tests paged listing of backend tables against a scripted server that serves rows by Range
 * header. Pages of a thousand rows are requested in turn, an exact count is asked for only on the
 * first page, and the result says whether the rows gathered are known to be the whole table. Other
 * tests cover page failures, dropping missing optional columns from the board projection,
 * Content-Range totals, percent encoding, and fetching a board with its elements.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cloud/client/listing.hpp"
#include "support/run_task.hpp"
#include "support/scripted_http_server.hpp"

namespace plixta::cloud {
namespace {

using testing::Reply;
using testing::ScriptedHttpServer;
using testing::SeenRequest;

// A table of `rows` rows served by Range, at most `cap` per answer; the
// Content-Range names the total only when `exact`; past the end it answers
// an empty page, or 416 when `range_error`.
struct Table {
  std::size_t rows = 0;
  std::size_t cap = 1000;
  bool exact = true;
  bool range_error = false;

  // Serves rows first through last of the Range, cut to cap rows and to the table's end. With 2500
  // rows and Range 2000-2999, last is min(2999, 2999, 2499) = 2499, a page of 500.
  Reply answer(const SeenRequest& r) const {
    const std::string range = *r.header("range");
    const std::size_t first = std::stoul(range.substr(0, range.find('-')));
    const std::size_t last = std::min({std::stoul(range.substr(range.find('-') + 1)), first + cap - 1, rows ? rows - 1 : 0});
    const std::string total = exact ? std::to_string(rows) : "*";
    // A Range that starts past the end gets 416 when range_error is set, otherwise an empty page
    // with status 200. A page with rows gets 206.
    if (first >= rows && range_error) return Reply{416, {{"Content-Range", "*/" + total}}, ""};
    std::string body = "[";
    for (std::size_t i = first; i < rows && i <= last; ++i) {
      body += (i > first ? "," : "") + (R"({"id":"b)" + std::to_string(i) +
                                        R"(","name":"n","sync_version":1,"updated_at":"2024-01-01T00:00:00+00:00"})");
    }
    body += "]";
    return Reply{first >= rows ? 200 : 206, {{"Content-Range", std::to_string(first) + "-" + std::to_string(last) + "/" + total}}, body};
  }
};

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PLIXTA_SUPABASE_URL", server.base().c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_ANON_KEY", "anon-key", 1);
  }
  CloudResult<PagedRows> list(Table t) {
    table = t;
    auto client = *build_cloud_client();
    return testing::run_to_end(list_table_paged(client, "a.b.c", client.rest_base() + "/boards?select=id", "boards"));
  }
  std::vector<std::string> ranges() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(*r.header("range"));
    return out;
  }

  Table table;
  // Tests may replace reply, which by default serves table. server is declared last, so both exist
  // when it starts.
  std::function<Reply(const SeenRequest&)> reply = [this](const SeenRequest& r) { return table.answer(r); };
  ScriptedHttpServer server{[this](const SeenRequest& r) { return reply(r); }};
};

TEST_F(ListingTest, PagesUntilTheExactTotalIsReached) {
  auto listed = list({.rows = 2500});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->rows.size(), 2500u);
  EXPECT_TRUE(listed->complete);
  // 2500 rows end after the third page reaches the exact total, with no fourth request.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"0-999", "1000-1999", "2000-2999"}));
  const auto seen = server.requests();
  EXPECT_EQ(*seen[0].header("prefer"), "count=exact");
  EXPECT_EQ(seen[1].header("prefer"), nullptr);
  EXPECT_EQ(*seen[0].header("range-unit"), "items");
  EXPECT_EQ(*seen[0].header("authorization"), "Bearer a.b.c");
}

TEST_F(ListingTest, CompletenessWithoutAnExactTotal) {
  struct Case {
    Table table;
    std::size_t rows;
    bool complete;
    std::size_t requests;
  };
  // Without a total, a short page ends the listing but leaves it incomplete, as with 2500 rows at
  // 500 per answer after one request. A full page followed by an empty 200 page is complete, while
  // a 416 in that place keeps the rows but not completeness. With an exact total, capped pages go
  // on until it is reached: five pages of 500 for 2500. An empty first page is complete only when
  // the total 0 is exact.
  const Case cases[] = {
      {{.rows = 2500, .exact = false}, 2500, false, 3},
      {{.rows = 2500, .cap = 500}, 2500, true, 5},
      {{.rows = 2500, .cap = 500, .exact = false}, 500, false, 1},
      {{.rows = 1000, .exact = false}, 1000, true, 2},
      {{.rows = 1000, .exact = false, .range_error = true}, 1000, false, 2},
      {{.rows = 0}, 0, true, 1},
      {{.rows = 0, .exact = false}, 0, false, 1},
  };
  for (const auto& c : cases) {
    const std::size_t before = server.requests().size();
    auto listed = list(c.table);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->rows.size(), c.rows) << c.table.rows << " cap " << c.table.cap;
    EXPECT_EQ(listed->complete, c.complete) << c.table.rows << " cap " << c.table.cap;
    EXPECT_EQ(server.requests().size() - before, c.requests) << c.table.rows << " cap " << c.table.cap;
  }
}

TEST_F(ListingTest, FailuresOfAPage) {
  reply = [](const SeenRequest&) { return Reply::json(500, "down"); };
  auto failed = list({});
  ASSERT_FALSE(failed);
  EXPECT_EQ(format_cloud_error(failed.error()), "Server error (HTTP 500): down");
  // A 200 whose body is not a row array fails as a parse error that names the boards table.
  reply = [](const SeenRequest&) { return Reply::json(200, "{}"); };
  auto unreadable = list({});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(format_cloud_error(unreadable.error()).starts_with("Unknown error: Failed to parse boards response: "));
  reply = [](const SeenRequest&) { return Reply{.drop = true}; };
  auto dropped = list({});
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().index(), 1u);
}

TEST_F(ListingTest, MissingOptionalColumnsAreDroppedFromTheProjection) {
  std::vector<std::string> selects;
  reply = [&](const SeenRequest& r) {
    selects.push_back(r.target);
    if (r.target.find("is_template") != std::string::npos) {
      // Code 42703 for is_template and PGRST204 for sort_key each drop that column and set its
      // flag. The third request, without both columns, succeeds.
      return Reply::json(400, R"({"code":"42703","message":"column boards.is_template does not exist"})");
    }
    if (r.target.find("sort_key") != std::string::npos) {
      return Reply::json(400, R"({"code":"PGRST204","message":"Could not find the 'sort_key' column"})");
    }
    return Table{.rows = 1}.answer(r);
  };
  auto client = *build_cloud_client();
  auto boards = testing::run_to_end(list_cloud_board_metadata(client, "a.b.c", "2024-05-01T10:00:00+00:00"));
  ASSERT_TRUE(boards);
  ASSERT_EQ(boards->size(), 1u);
  EXPECT_TRUE(is_template_column_missing().load());
  EXPECT_TRUE(sort_key_column_missing().load());
  ASSERT_EQ(selects.size(), 3u);
  // The full projection and the filters go out first, with the timestamp percent-encoded.
  EXPECT_EQ(selects[0],
            "/rest/v1/boards?select=id,name,sync_version,updated_at,parent_id,user_id,is_template,sort_key"
            "&deleted_at=is.null&order=id&updated_at=gt.2024-05-01T10%3A00%3A00%2B00%3A00");
  EXPECT_EQ(selects[2].substr(0, selects[2].find('&')), "/rest/v1/boards?select=id,name,sync_version,updated_at,parent_id,user_id");

  // Any other 400 ends the listing at once as the Client alternative.
  reply = [](const SeenRequest&) { return Reply::json(400, R"({"message":"syntax error"})"); };
  auto other = testing::run_to_end(list_cloud_board_metadata(client, "a.b.c", std::nullopt));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().index(), 10u);  // Client, at once
}

TEST(Listing, ContentRangeTotalsAndEncoding) {
  EXPECT_EQ(parse_content_range_total("0-999/12345"), 12345u);
  // Spaces around the numbers and a leading plus are accepted, and a bare number counts as a
  // total.
  EXPECT_EQ(parse_content_range_total(" 0-0 / 7 "), 7u);
  EXPECT_EQ(parse_content_range_total("0-0/+7"), 7u);
  EXPECT_EQ(parse_content_range_total("42"), 42u);
  // These are rejected: an unknown total, a minus sign, a missing number, one past the largest
  // 64-bit unsigned value, trailing text and a control character.
  for (std::string_view none : {"0-9/*", "0-9/-5", "0-9/+", "0-9/", "0-9/18446744073709551616", "0-9/1x", "0-9/\x01" "1"}) {
    EXPECT_EQ(parse_content_range_total(none), std::nullopt) << none;
  }
  // Letters, digits and -_.~ stay as they are. Every other byte, including each UTF-8 byte of é,
  // becomes % and two upper-case hex digits.
  EXPECT_EQ(percent_encode("a-Z_0.~ +:/\xc3\xa9"), "a-Z_0.~%20%2B%3A%2F%C3%A9");
}

TEST_F(ListingTest, BoardDownloadFetchesTheRowAndItsElementsTogether) {
  reply = [](const SeenRequest& r) {
    if (r.target.starts_with("/rest/v1/boards?id=eq.missing")) return Reply::json(200, "[]");
    if (r.target.starts_with("/rest/v1/boards")) {
      return Reply::json(200, R"([{"id":"b1","name":"B","sync_version":3,"updated_at":"2024-01-01T00:00:00+00:00","deleted_at":null}])");
    }
    return Reply::json(200, R"([{"id":"e1","board_id":"b1","user_id":"u","element_type":"note","x":1,"y":2,"width":3,"height":4,"z_index":0,"data":{}}])");
  };
  auto client = *build_cloud_client();
  auto data = testing::run_to_end(download_board_data(client, "a.b.c", "b1"));
  ASSERT_TRUE(data);
  ASSERT_TRUE(*data);
  EXPECT_EQ((*data)->board.sync_version, 3);
  ASSERT_EQ((*data)->elements.size(), 1u);
  EXPECT_EQ((*data)->elements[0].id, "e1");
  const auto seen = server.requests();
  EXPECT_TRUE(std::ranges::any_of(seen, [](const SeenRequest& r) {
    // Elements are fetched for the board, without deleted ones and ordered by z_index ascending.
    return r.target == "/rest/v1/elements?board_id=eq.b1&deleted_at=is.null&select=*&order=z_index.asc";
  }));

  auto missing = testing::run_to_end(download_board_data(client, "a.b.c", "missing"));
  ASSERT_TRUE(missing);
  // An empty row array is a success with no board, not an error.
  EXPECT_FALSE(*missing);

  const std::size_t before = server.requests().size();
  auto refused = testing::run_to_end(download_board_data(client, "a.b.c", "bad id"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_cloud_error(refused.error()), "Unknown error: Invalid board ID format");
  // A malformed board id is refused before any request is sent.
  EXPECT_EQ(server.requests().size(), before);
}

}  // namespace
}  // namespace plixta::cloud
