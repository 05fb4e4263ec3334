/*
 * Checks the cloud's pure helpers with fixed inputs: the mapping from an HTTP status and body to a
 * CloudError variant and its text, the strict reading of a token answer, the session built from
 * that answer at a given reading time, and the redaction and truncation applied to text before it
 * is logged. No network or credential store is involved, so each result follows from its arguments
 * alone.
 */
#include <gtest/gtest.h>

#include "cloud/types/auth_types.hpp"
#include "cloud/types/cloud_error.hpp"
#include "cloud/types/log_text.hpp"

namespace plixta::cloud {
namespace {

TEST(CloudError, StatusesMapToTheirVariantsAndTexts) {
  struct Case {
    std::uint16_t status;
    std::size_t variant;
    std::string text;
  };
  // The variant index groups statuses: 401 and 403 give 0, 408 gives 1, 404 gives 2, 409 gives 3,
  // 413 gives 7, 429 gives 8, any other 4xx gives 10, 500 to 599 give 9, and anything else,
  // including 200, 302 and 600, gives 11.
  const Case cases[] = {
      {401, 0, "Permission denied (HTTP 401): b"}, {403, 0, "Permission denied (HTTP 403): b"},
      {404, 2, "Not found (HTTP 404): b"},         {408, 1, "Network error: Request timeout (HTTP 408): b"},
      {409, 3, "Conflict (HTTP 409): b"},          {413, 7, "Payload too large (HTTP 413): b"},
      {429, 8, "Rate limited (HTTP 429): b"},      {400, 10, "Client error (HTTP 400): b"},
      {422, 10, "Client error (HTTP 422): b"},     {499, 10, "Client error (HTTP 499): b"},
      {500, 9, "Server error (HTTP 500): b"},      {599, 9, "Server error (HTTP 599): b"},
      {600, 11, "Unknown error: Unexpected HTTP 600: b"}, {302, 11, "Unknown error: Unexpected HTTP 302: b"},
      {200, 11, "Unknown error: Unexpected HTTP 200: b"},
  };
  for (const auto& c : cases) {
    const CloudError e = cloud_error_from_status(c.status, "b");
    EXPECT_EQ(e.index(), c.variant) << c.status;
    EXPECT_EQ(format_cloud_error(e), c.text) << c.status;
  }
  // An empty body still keeps the ": " separator.
  EXPECT_EQ(format_cloud_error(cloud_error_from_status(403, "")), "Permission denied (HTTP 403): ");
}

TEST(CloudError, VariantsWithoutAStatusShowTheirFields) {
  // The bool chooses between the invalid_parent_board and board_parent_cycle codes in the text.
  EXPECT_EQ(format_cloud_error(ParentRefused{false, "m"}), "The cloud refused this board's parent (invalid_parent_board): m");
  EXPECT_EQ(format_cloud_error(ParentRefused{true, "m"}), "The cloud refused this board's parent (board_parent_cycle): m");
  // Negative versions are printed as they are.
  EXPECT_EQ(format_cloud_error(SyncVersionConflict{-3, 7}), "Sync version conflict: expected=-3, actual=7");
  EXPECT_EQ(format_cloud_error(BoardNotFound{{"x"}}), "Board not found or access denied in the cloud: x");
}

// A valid answer with keys the reader does not know, at the top level and inside user, nested
// arrays and objects included.
constexpr std::string_view kGoodAnswer =
    R"({"access_token":"a.b.c","refresh_token":"r1","expires_in":3600,"token_type":"bearer",)"
    R"("user":{"id":"u1","email":"e@x","created_at":"2024-01-01","extra":[1,{"k":2}]},"more":{"deep":true}})";

TEST(AuthAnswer, ReadsAWellFormedAnswerAndIgnoresUnknownKeys) {
  // Trailing whitespace after the JSON is accepted.
  auto answer = read_auth_response(std::string(kGoodAnswer) + "\r\n");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->access_token, "a.b.c");
  EXPECT_EQ(answer->expires_in, 3600);
  EXPECT_EQ(answer->user.email, "e@x");
}

TEST(AuthAnswer, RefusesBrokenAnswers) {
  // Each body breaks one rule: empty, not JSON, trailing text, a duplicate key, expires_in as a
  // float, with an exponent, as a string or one past the largest 64-bit signed integer, a user
  // lacking created_at, with a numeric id or not an object, a null or missing access_token, and a
  // key differing only in case.
  const std::string refused[] = {
      "",
      "not json",
      std::string(kGoodAnswer) + "x",
      R"({"access_token":"a","access_token":"a","refresh_token":"r","expires_in":1,"token_type":"t","user":{"id":"u","created_at":"c"}})",
      R"({"access_token":"a","refresh_token":"r","expires_in":3600.0,"token_type":"t","user":{"id":"u","created_at":"c"}})",
      R"({"access_token":"a","refresh_token":"r","expires_in":36e2,"token_type":"t","user":{"id":"u","created_at":"c"}})",
      R"({"access_token":"a","refresh_token":"r","expires_in":"3600","token_type":"t","user":{"id":"u","created_at":"c"}})",
      R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775808,"token_type":"t","user":{"id":"u","created_at":"c"}})",
      R"({"access_token":"a","refresh_token":"r","expires_in":1,"token_type":"t","user":{"id":"u"}})",
      R"({"access_token":"a","refresh_token":"r","expires_in":1,"token_type":"t","user":{"id":1,"created_at":"c"}})",
      R"({"access_token":"a","refresh_token":"r","expires_in":1,"token_type":"t","user":"u"})",
      R"({"access_token":null,"refresh_token":"r","expires_in":1,"token_type":"t","user":{"id":"u","created_at":"c"}})",
      R"({"refresh_token":"r","expires_in":1,"token_type":"t","user":{"id":"u","created_at":"c"}})",
      R"({"Access_Token":"a","refresh_token":"r","expires_in":1,"token_type":"t","user":{"id":"u","created_at":"c"}})",
  };
  for (const auto& body : refused) EXPECT_FALSE(read_auth_response(body)) << body;
}

TEST(AuthAnswer, SessionTakesTheExpiryFromTheReadingTimeAndTheFallbackEmail) {
  // A negative expires_in is accepted and a null email is allowed.
  auto answer = read_auth_response(
      R"({"access_token":"a","refresh_token":"r","expires_in":-60,"token_type":"t","user":{"id":"u","email":null,"created_at":"c"}})");
  ASSERT_TRUE(answer);
  const auto read_at = *time::parse_rfc3339("2025-03-01T10:15:30.1234567+00:00");
  // 10:15:30.1234567 minus 60 s gives 10:14:30.1234567, written with nine fractional digits; the
  // empty fallback fills in for the null email.
  auto session = session_from_answer(*answer, read_at, "");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->expires_at, "2025-03-01T10:14:30.123456700+00:00");
  EXPECT_EQ(session->user_email, "");
  EXPECT_EQ(session->user_id, "u");
  EXPECT_EQ(session->refresh_token, "r");
}

TEST(LogText, AddressesLoseTheirQueriesAndLongTextsAreCut) {
  // Each address keeps its scheme, host and path, and everything from "?" up to the next space is
  // replaced.
  EXPECT_EQ(redact_url_queries("PUT https://b.s3.localhost/k?X-Amz-Signature=abc&x=1 failed; see http://h/p?q"),
            "PUT https://b.s3.localhost/k?<redacted> failed; see http://h/p?<redacted>");
  // A "?" that is not inside an address is left alone.
  EXPECT_EQ(redact_url_queries("<Error>no address?</Error>"), "<Error>no address?</Error>");
  const std::string cut = loggable_body(std::string(600, 'x'));
  // 600 characters are cut to the first 500 with a marker appended.
  EXPECT_EQ(cut, std::string(500, 'x') + "... (truncated)");
}

}  // namespace
}  // namespace plixta::cloud
