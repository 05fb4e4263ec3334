/*
 * Tests image downloads and uploads through a backend played by one scripted local server. A
 * download asks the get-signed-url function for an address and checks its host and each redirect
 * against allowed names. It then fetches the object without credentials and checks its media type
 * and size. An upload posts a presign request, then sends either one PUT or one PUT per part with
 * retries. It finishes with a completion that returns the stored path, or with an abort when a
 * multipart step fails.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "cloud/client/image_transfer.hpp"
#include "support/run_task.hpp"
#include "support/scripted_http_server.hpp"

namespace plixta::cloud {
namespace {

using testing::Reply;
using testing::ScriptedHttpServer;
using testing::SeenRequest;

// One server plays the backend functions (on 127.0.0.1) and the object
// store (on store.localhost, a trusted name that resolves to loopback).
class ImageTransferTest : public ::testing::Test {
 protected:
  // Overwrites both variables (third argument 1) before any test body runs, so every client built
  // by client() addresses this test's server with anon-key.
  void SetUp() override {
    ::setenv("PLIXTA_SUPABASE_URL", server.base().c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_ANON_KEY", "anon-key", 1);
  }
  // Same port, different host name: store requests reach this very server but are addressed to
  // store.localhost, which the download host check accepts.
  std::string store_url(std::string_view path) const {
    return "http://store.localhost:" + std::to_string(server.port()) + std::string(path);
  }
  CloudClient client() { return *build_cloud_client(); }
  CloudResult<std::string> download(std::string path = "boards/b1/pic.png") {
    auto c = client();
    // The token a.b.c is what the function requests later carry as Bearer a.b.c.
    return testing::run_to_end(download_cloud_image(c, "a.b.c", std::move(path)));
  }
  CloudResult<std::string> upload(std::string_view image, std::string board = "b1", std::string file = "pic.png") {
    auto c = client();
    ImageUpload u{board, image, file, "image/png", 640, 480};
    return testing::run_to_end(upload_image_via_presign(c, "a.b.c", u));
  }
  // Keeps the recorded requests whose target starts with prefix, in the order the server saw them.
  std::vector<SeenRequest> seen(std::string_view prefix) const {
    std::vector<SeenRequest> out;
    for (auto& r : server.requests())
      if (r.target.starts_with(prefix)) out.push_back(r);
    return out;
  }

  std::mutex mutex;
  std::function<Reply(const SeenRequest&)> reply;
  // The server is declared after mutex and reply, so it is built after them and destroyed before
  // them while its handler refers to both. Each call reads the current reply under the lock.
  ScriptedHttpServer server{[this](const SeenRequest& r) {
    std::lock_guard lock(mutex);
    return reply(r);
  }};
};

// The extra field shows that fields beyond url do not disturb the download.
Reply signed_url(const std::string& url) { return Reply::json(200, R"({"url":")" + url + R"(","extra":1})"); }

TEST_F(ImageTransferTest, DownloadsThroughATrustedSignedAddressWithoutCredentials) {
  reply = [&](const SeenRequest& r) {
    if (r.target == "/functions/v1/get-signed-url") return signed_url(store_url("/obj?sig=1"));
    return Reply{200, {{"Content-Type", "image/png"}}, "PNGDATA"};
  };
  EXPECT_EQ(download(), "PNGDATA");
  const auto ask = seen("/functions/v1/get-signed-url").at(0);
  EXPECT_EQ(ask.body, R"({"expires_in":3600,"path":"boards/b1/pic.png"})");
  EXPECT_EQ(*ask.header("authorization"), "Bearer a.b.c");
  const auto get = seen("/obj").at(0);
  EXPECT_EQ(*get.header("host"), "store.localhost:" + std::to_string(server.port()));
  // The store fetch carries neither apikey nor Authorization, unlike the function call above.
  EXPECT_EQ(get.header("apikey"), nullptr);
  EXPECT_EQ(get.header("authorization"), nullptr);
}

TEST_F(ImageTransferTest, SignedAddressesOutsideTheTrustedSuffixesAreRefusedBeforeAnyDownload) {
  const std::string port = std::to_string(server.port());
  // Each address fails the host check in a different way. They are an outside domain, bare
  // localhost, the allowed name followed by more labels, userinfo before an allowed host, and a
  // data address with no host, which is reported as an empty origin.
  const std::pair<std::string, std::string> cases[] = {
      {"https://images.example.com/x", "Unknown error: Untrusted image URL origin: images.example.com"},
      {"http://localhost:" + port + "/x", "Unknown error: Untrusted image URL origin: localhost"},
      {"http://store.localhost.example.com/x", "Unknown error: Untrusted image URL origin: store.localhost.example.com"},
      {"http://user:pw@store.localhost:" + port + "/x", "Unknown error: Untrusted image URL origin: store.localhost"},
      {"data:image/png;base64,AAAA", "Unknown error: Untrusted image URL origin: "},
  };
  for (const auto& [address, text] : cases) {
    reply = [&](const SeenRequest&) { return signed_url(address); };
    auto result = download();
    ASSERT_FALSE(result) << address;
    EXPECT_EQ(format_cloud_error(result.error()), text) << address;
  }
  EXPECT_EQ(server.requests().size(), std::size(cases));  // only the signed-URL requests
}

TEST_F(ImageTransferTest, ARedirectOffTheTrustedHostsIsRefused) {
  ScriptedHttpServer elsewhere([](const SeenRequest&) { return Reply{200, {{"Content-Type", "image/png"}}, "X"}; });
  reply = [&](const SeenRequest& r) {
    if (r.target.starts_with("/functions")) return signed_url(store_url("/hop"));
    return Reply{302, {{"Location", elsewhere.base() + "/steal"}}, ""};
  };
  // The store answers with a 302 to a second server on 127.0.0.1. The hop is rejected before that
  // server is contacted, and the error names the redirect's host.
  auto result = download();
  ASSERT_FALSE(result);
  EXPECT_EQ(format_cloud_error(result.error()), "Unknown error: Untrusted image URL origin: 127.0.0.1");
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ImageTransferTest, MediaTypesAndSizesOfTheDownload) {
  struct Case {
    std::optional<std::string> type;
    std::string text;  // empty: accepted
  };
  // Parameters after a semicolon and surrounding spaces are ignored. The type is compared
  // case-sensitively, image/svg+xml is refused, and a missing header is refused with an empty type
  // in the message.
  const Case cases[] = {
      {"image/png; charset=binary", ""},
      {"  image/webp  ", ""},
      {"IMAGE/PNG", "Unknown error: Unexpected Content-Type for image download: IMAGE/PNG"},
      {"image/svg+xml", "Unknown error: Unexpected Content-Type for image download: image/svg+xml"},
      {std::nullopt, "Unknown error: Unexpected Content-Type for image download: "},
  };
  for (const auto& c : cases) {
    reply = [&](const SeenRequest& r) {
      if (r.target.starts_with("/functions")) return signed_url(store_url("/obj"));
      Reply out{200, {}, "img"};
      if (c.type) out.headers.emplace_back("Content-Type", *c.type);
      return out;
    };
    auto result = download();
    if (c.text.empty()) {
      EXPECT_EQ(result, std::string("img")) << *c.type;
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(format_cloud_error(result.error()), c.text);
    }
  }

  reply = [&](const SeenRequest& r) {
    if (r.target.starts_with("/functions")) return signed_url(store_url("/obj"));
    Reply out{200, {{"Content-Type", "image/png"}}, "short"};
    // The declared Content-Length is judged before the short body is read. The message quotes it:
    // 52428801 is one byte over 50 × 1024 × 1024.
    out.declared_length = kMaxImageBytes + 1;
    return out;
  };
  auto declared = download();
  ASSERT_FALSE(declared);
  EXPECT_EQ(format_cloud_error(declared.error()), "Unknown error: Image too large: 52428801 bytes (max 50 MB)");

  reply = [&](const SeenRequest& r) {
    if (r.target.starts_with("/functions")) return signed_url(store_url("/obj"));
    Reply out{200, {{"Content-Type", "image/png"}}, std::string(kMaxImageBytes + 1, 'x')};
    // Chunked, so no length is declared and the overflow is found only while reading. The message
    // then carries no byte count.
    out.chunked = true;
    return out;
  };
  auto grown = download();
  ASSERT_FALSE(grown);
  EXPECT_EQ(format_cloud_error(grown.error()), "Unknown error: Image too large (max 50 MB)");

  reply = [&](const SeenRequest& r) {
    if (r.target.starts_with("/functions")) return signed_url(store_url("/obj"));
    return Reply{200, {{"Content-Type", "image/gif"}}, ""};
  };
  // An empty body with an accepted type is a successful download of zero bytes.
  EXPECT_EQ(download(), std::string());
}

TEST_F(ImageTransferTest, SignedUrlFailures) {
  // Function errors map by status, so a 404 becomes Not found with the answer body. A 200 without
  // a url field is a parse error, and a dropped connection is the Network alternative.
  reply = [](const SeenRequest&) { return Reply::json(404, "no such object"); };
  auto missing = download();
  ASSERT_FALSE(missing);
  EXPECT_EQ(format_cloud_error(missing.error()), "Not found (HTTP 404): no such object");
  reply = [](const SeenRequest&) { return Reply::json(200, R"({"link":"x"})"); };
  auto unreadable = download();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(format_cloud_error(unreadable.error()), "Unknown error: Failed to parse signed URL response: missing field `url`");
  reply = [](const SeenRequest&) { return Reply{.drop = true}; };
  auto dropped = download();
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().index(), 1u);  // Network
}

// A backend with an object store behind `upload-to-wasabi`; part answers scripted per part.
struct UploadScript {
  std::string presign;
  std::vector<std::vector<Reply>> part_answers;  // per part, one per attempt
  // This stored path differs from the presign path p/x.png, so the tests can tell that upload
  // returns the completion's path.
  Reply completion = Reply::json(200, R"({"path":"stored/path.png"})");
};

class ImageUploadTest : public ImageTransferTest {
 protected:
  void script(UploadScript s) {
    plan = std::move(s);
    reply = [this](const SeenRequest& r) {
      if (r.target == "/functions/v1/upload-to-wasabi") {
        // Calls to the upload function are told apart by the mode in the request body. Any other
        // mode, which here is abort, gets an empty object.
        if (r.body.find(R"("mode":"presign")") != std::string::npos) return Reply::json(200, plan.presign);
        if (r.body.find(R"("mode":"complete")") != std::string::npos) return plan.completion;
        return Reply::json(200, "{}");  // abort
      }
      if (r.target == "/single") return Reply{200, {{"ETag", "\"ignored\""}}, ""};
      const std::size_t part = std::stoul(r.target.substr(6));  // "/part/N"
      auto& answers = plan.part_answers.at(part);
      Reply next = answers.front();
      // Answers are used front first, but the last one stays and repeats for any further attempts.
      if (answers.size() > 1) answers.erase(answers.begin());
      return next;
    };
  }
  std::string parts_plan(std::string sizes, int parts, bool with_url = false) {
    std::string urls;
    for (int i = 0; i < parts; ++i) urls += (i ? "," : "") + ("\"" + store_url("/part/" + std::to_string(i)) + "\"");
    // With with_url, an upload_url is added beside the part lists. It is never requested, so the
    // part lists take precedence.
    return R"({"path":"p/x.png","upload_id":"up1",)" + std::string(with_url ? R"("upload_url":"http://unused",)" : "") +
           R"("part_urls":[)" + urls + R"(],"part_sizes":)" + sizes + "}";
  }
  std::size_t aborts() const {
    std::size_t n = 0;
    // Counts abort bodies over every request the server has recorded, so loops compare against a
    // count taken before each case.
    for (auto& r : server.requests()) n += r.body.find(R"("mode":"abort")") != std::string::npos ? 1 : 0;
    return n;
  }
  std::size_t completions() const {
    std::size_t n = 0;
    for (auto& r : server.requests()) n += r.body.find(R"("mode":"complete")") != std::string::npos ? 1 : 0;
    return n;
  }
  static Reply ok_etag(std::string etag) { return Reply{200, {{"ETag", std::move(etag)}}, ""}; }
  UploadScript plan;
};

TEST_F(ImageUploadTest, ASinglePutCarriesTheTypeAndTheCompletionAnswersThePath) {
  // An empty part_urls together with an upload_url selects the single PUT.
  script({.presign = R"({"path":"p/x.png","upload_url":")" + store_url("/single") + R"(","part_urls":[]})"});
  EXPECT_EQ(upload("abcde"), std::string("stored/path.png"));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, R"({"board_id":"b1","content_type":"image/png","mode":"presign","size_bytes":5})");
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].body, "abcde");
  // The single PUT carries the image type, which multipart parts do not.
  EXPECT_EQ(*requests[1].header("content-type"), "image/png");
  EXPECT_EQ(requests[1].header("apikey"), nullptr);
  EXPECT_EQ(requests[1].header("authorization"), nullptr);
  // The completion has no upload_id or parts, so the ETag of the single PUT is not used.
  EXPECT_EQ(requests[2].body,
            R"({"board_id":"b1","content_type":"image/png","filename":"pic.png","height":480,"mode":"complete",)"
            R"("path":"p/x.png","width":640})");
}

TEST_F(ImageUploadTest, PartsAreRetriedOnServerAnswersAndCompletedWithTheirETags) {
  script({.presign = parts_plan("[3,0,2]", 3, true),
          .part_answers = {{Reply{503}, Reply{503}, ok_etag("\"e1\"")}, {ok_etag("")}, {ok_etag("e3")}}});
  EXPECT_EQ(upload("abcde"), std::string("stored/path.png"));
  const auto puts = seen("/part/");
  // Sizes 3, 0 and 2 cut "abcde" into "abc", "" and "de". Part 0 takes three attempts after two
  // 503 answers, which makes five PUTs in all, and part 1 is sent with an empty body.
  ASSERT_EQ(puts.size(), 5u);
  EXPECT_EQ(puts[0].body, "abc");
  EXPECT_EQ(puts[3].body, "");
  EXPECT_EQ(puts[4].body, "de");
  EXPECT_EQ(puts[0].header("content-type"), nullptr);
  const auto done = server.requests().back();
  // Parts are numbered from 1, and their ETags are passed on as received, quotes included, even
  // when the header is empty.
  EXPECT_EQ(done.body,
            R"({"board_id":"b1","content_type":"image/png","filename":"pic.png","height":480,"mode":"complete",)"
            R"("parts":[{"etag":"\"e1\"","part_number":1},{"etag":"","part_number":2},{"etag":"e3","part_number":3}],)"
            R"("path":"p/x.png","upload_id":"up1","width":640})");
  EXPECT_EQ(aborts(), 0u);
}

TEST_F(ImageUploadTest, MultipartFailuresAbortTheUpload) {
  struct Case {
    std::string presign;
    std::vector<std::vector<Reply>> parts;
    std::string text;
    std::size_t puts;
  };
  // In order, the cases are: an upload id without part lists, sizes summing to 4 for 5 bytes, 429
  // on all three attempts, a 403 that is not retried and maps to Permission denied, and a 200 with
  // no ETag header. Each aborts exactly once, even the cases that fail before any PUT.
  const Case cases[] = {
      {R"({"path":"p/x.png","upload_id":"up1"})", {}, "Unknown error: Presign response returned a mismatched multipart plan", 0},
      {parts_plan("[2,2]", 2), {}, "Unknown error: Multipart plan covers 4 bytes but the image is 5", 0},
      {parts_plan("[5]", 1), {{Reply{429}, Reply{429}, Reply{429}}}, "Unknown error: Part 1 upload failed with status 429", 3},
      {parts_plan("[5]", 1), {{Reply{403, {}, "denied"}}}, "Permission denied (HTTP 403): denied", 1},
      {parts_plan("[5]", 1), {{Reply{200}}}, "Unknown error: Part 1 upload returned no ETag", 1},
  };
  for (const auto& c : cases) {
    const std::size_t aborts_before = aborts(), puts_before = seen("/part/").size();
    script({.presign = c.presign, .part_answers = c.parts});
    auto result = upload("abcde");
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(format_cloud_error(result.error()), c.text);
    EXPECT_EQ(aborts() - aborts_before, 1u) << c.text;
    EXPECT_EQ(seen("/part/").size() - puts_before, c.puts) << c.text;
  }
  EXPECT_EQ(completions(), 0u);
  // Finds the first recorded request with abort in its body. That request names the board, the
  // presign path and the upload id.
  const auto abort = [&] {
    for (auto& r : server.requests())
      if (r.body.find("abort") != std::string::npos) return r;
    return SeenRequest{};
  }();
  EXPECT_EQ(abort.body, R"({"board_id":"b1","mode":"abort","path":"p/x.png","upload_id":"up1"})");
}

// A presign answer that cannot be read, or names no way to upload, ends the
// upload before any byte is sent; there is nothing to abort yet.
TEST_F(ImageUploadTest, UnusablePresignAnswersSendNothing) {
  const std::string parse = "Unknown error: Failed to parse presign response: ";
  struct Case {
    std::string presign, text;
  };
  // Null part lists, a negative or fractional size, a repeated key and a missing path all fail
  // parsing. Only two cases pin the parser's detail, so the check uses starts_with.
  const Case cases[] = {
      {R"({"path":"p/x.png","upload_id":"up1","part_urls":null,"part_sizes":[5]})", parse},
      {R"({"path":"p/x.png","upload_id":"up1","part_urls":["http://x"],"part_sizes":[-1]})", parse},
      {R"({"path":"p/x.png","upload_id":"up1","part_urls":["http://x"],"part_sizes":[2.5]})", parse},
      {R"({"path":"p/x.png","path":"p/y.png","upload_url":"http://x"})", parse + "duplicate field `path`"},
      {R"({"upload_url":"http://x"})", parse + "missing field `path`"},
      {R"({"path":"p/x.png","upload_url":null})",
       "Unknown error: Presign response contained neither an upload URL nor an upload id"},
  };
  for (const auto& c : cases) {
    script({.presign = c.presign});
    auto result = upload("abcde");
    ASSERT_FALSE(result) << c.presign;
    EXPECT_TRUE(format_cloud_error(result.error()).starts_with(c.text)) << format_cloud_error(result.error());
  }
  EXPECT_TRUE(seen("/part/").empty());
  EXPECT_TRUE(seen("/single").empty());
  EXPECT_EQ(aborts(), 0u);
  EXPECT_EQ(completions(), 0u);
}

TEST_F(ImageUploadTest, CompletionAndInputFailures) {
  script({.presign = parts_plan("[5]", 1), .part_answers = {{ok_etag("e")}},
          .completion = Reply::json(200, R"({"stored":true})")});
  auto unreadable = upload("abcde");
  ASSERT_FALSE(unreadable);
  // An unreadable completion answer is not followed by an abort.
  EXPECT_EQ(format_cloud_error(unreadable.error()), "Unknown error: Failed to parse upload response: missing field `path`");
  EXPECT_EQ(aborts(), 0u);

  script({.presign = parts_plan("[5]", 1), .part_answers = {{ok_etag("e")}},
          .completion = Reply::json(500, "https://store/x?X-Amz-Signature=secret")});
  auto refused = upload("abcde");
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_cloud_error(refused.error()), "Server error (HTTP 500): https://store/x?X-Amz-Signature=secret");
  // A failing completion status is followed by one abort, and its body is quoted unchanged in the
  // error.
  EXPECT_EQ(aborts(), 1u);

  const std::size_t before = server.requests().size();
  // A board id with a space and a file name with a parent-directory part are both refused before
  // any request is sent.
  auto bad_board = upload("abcde", "bad id");
  ASSERT_FALSE(bad_board);
  EXPECT_EQ(format_cloud_error(bad_board.error()), "Unknown error: Invalid board ID format");
  EXPECT_FALSE(upload("abcde", "b1", "../x.png"));
  EXPECT_EQ(server.requests().size(), before);
}

}  // namespace
}  // namespace plixta::cloud
