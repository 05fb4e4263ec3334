/*
 * Drives the save_image command through the dispatcher, both as raw bytes with x-image-* headers
 * and as a JSON body carrying base64 data. Each test checks the answer text, the file stored under
 * the images folder and its WebP thumbnail. Refused requests must leave the images folder empty.
 * The deferred test waits for the image-optimized events the background conversion announces on
 * the shared channel, then checks the replaced file and that the old name still loads. The last
 * test calls write_webp_replacement directly on an undecodable file.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "events/events.hpp"
#include "images/conversion.hpp"
#include "images/support/data_folder.hpp"
#include "images/support/fixtures.hpp"
#include "textutil/text.hpp"

namespace plixta::images {
namespace {

using testing::DataFolder;
using testing::make_picture;
using testing::probe;

using SaveImage = DataFolder;

// Header names match in any case (X-Image-Id, x-image-format). Format webp converts but WEBP keeps
// the JPEG, and background true defers while TRUE converts at once. GIF is stored unchanged under
// a .png name, and 4000×3000 is fitted to 2048×1536 and re-encoded. The SVG loses its onload
// attribute and script element and gets no thumbnail or thumbnail_path.
TEST_F(SaveImage, AnswersExactlyPerFormatAndStoresTheRightBytes) {
  const std::string gif = make_picture("gif", 30, 20);
  const std::string jpeg = make_picture("jpg", 64, 48);
  const std::string webp = make_picture("webp", 16, 16);
  const std::string big = make_picture("png", 4000, 3000);
  const std::string svg = R"(<svg width="80" height="60" onload="go"><script>1</script><rect/></svg>)";
  struct Case {
    const char* name;
    const std::string* bytes;
    std::string format, background;
    std::string answer;
    std::string stored_loader;  // empty: the request's bytes unchanged
  };
  const Case cases[] = {
      {"gif kept as png", &gif, "original", "", R"({"id":"g1","path":"g1.png","width":30,"height":20,"thumbnail_path":"g1_thumb.webp"})", ""},
      {"jpeg to webp now", &jpeg, "webp", "false", R"({"id":"j1","path":"j1.webp","width":64,"height":48,"thumbnail_path":"j1_thumb.webp"})", "VipsForeignLoadWebpBuffer"},
      {"upper-case WEBP keeps", &jpeg, "WEBP", "true", R"({"id":"j2","path":"j2.jpg","width":64,"height":48,"thumbnail_path":"j2_thumb.webp"})", ""},
      {"TRUE is not true", &jpeg, "webp", "TRUE", R"({"id":"j3","path":"j3.webp","width":64,"height":48,"thumbnail_path":"j3_thumb.webp"})", "VipsForeignLoadWebpBuffer"},
      {"4000x3000 fitted", &big, "original", "", R"({"id":"p1","path":"p1.png","width":2048,"height":1536,"thumbnail_path":"p1_thumb.webp"})", "VipsForeignLoadPngBuffer"},
      {"svg sanitized", &svg, "webp", "true", R"({"id":"s1","path":"s1.svg","width":80,"height":60})", ""},
      {"webp kept", &webp, "original", "", R"({"id":"w1","path":"w1.webp","width":16,"height":16,"thumbnail_path":"w1_thumb.webp"})", ""},
  };
  for (const Case& c : cases) {
    // The id comes from the expected answer, so each case writes its own file.
    const std::string id = json::parse(c.answer)->find("id")->if_string()->c_str();
    std::vector<std::pair<std::string, std::string>> headers = {{"X-Image-Id", id}, {"x-image-format", c.format}};
    if (!c.background.empty()) headers.emplace_back("x-background-conversion", c.background);
    const auto outcome = save_raw(*c.bytes, headers);
    ASSERT_EQ(answer_json(outcome), c.answer) << c.name;
    const std::string path = *json::parse(c.answer)->find("path")->if_string();
    const std::string stored = read(images() / path);
    if (c.bytes == &svg) {
      EXPECT_EQ(stored, R"(<svg width="80" height="60"><rect/></svg>)");
    } else if (c.stored_loader.empty()) {
      EXPECT_EQ(stored, *c.bytes) << c.name;
    } else {
      EXPECT_EQ(probe(stored).loader, c.stored_loader) << c.name;
    }
    if (c.bytes != &svg) {
      EXPECT_EQ(probe(read(images() / (id + "_thumb.webp"))).loader, "VipsForeignLoadWebpBuffer") << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(images() / (id + "_thumb.webp")));
    }
  }
}

TEST_F(SaveImage, RefusesBadRequestsWithTheirTextsBeforeWriting) {
  const std::string png = make_picture("png", 8, 8);
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string error;
  };
  // The oversized body is 50 MiB plus one byte, 52,428,801, shown rounded as 50.00 MB. A non-ASCII
  // id gets the same text as a missing one.
  const Case raw_cases[] = {
      {"no id", png, {}, "Missing or empty x-image-id header"},
      {"empty id", png, {{"x-image-id", ""}}, "Missing or empty x-image-id header"},
      {"non-ASCII id", png, {{"x-image-id", "b\xC3\xA4r"}}, "Missing or empty x-image-id header"},
      {"one byte over", std::string(52428801, 'x'), {{"x-image-id", "a"}},
       "File size (50.00 MB) exceeds maximum allowed size (50 MB)"},
      {"path in id", png, {{"x-image-id", "../x"}}, "Invalid image ID format"},
      {"empty body", "", {{"x-image-id", "a"}}, "Failed to detect image format: The image format could not be determined"},
  };
  for (const Case& c : raw_cases) EXPECT_EQ(answer_json(save_raw(c.body, c.headers)), "error: " + c.error) << c.name;

  // The cap holds exactly at 52,428,800 bytes: the body passes the size check.
  EXPECT_EQ(answer_json(save_raw(std::string(52428800, 'x'), {{"x-image-id", "a"}})),
            "error: Failed to detect image format: The image format could not be determined");

  // 69,905,068 base64 characters would decode to 69,905,068 / 4 × 3 = 52,428,801 bytes, one over
  // the cap.
  const std::string too_long(69905068, 'A');
  const std::pair<std::string, std::string> json_cases[] = {
      {R"([1])", "save_image JSON body must be an object"},
      {R"({"imageId":"","data":"AA=="})", "Missing or empty imageId in save_image JSON body"},
      {R"({"imageId":7,"data":"AA=="})", "Missing or empty imageId in save_image JSON body"},
      {R"({"imageId":"a"})", "Missing base64 `data` in save_image JSON body"},
      {R"({"imageId":"a","data":")" + too_long + "\"}",
       "Encoded image data (50.00 MB once decoded) exceeds maximum allowed size (50 MB)"},
      {R"({"imageId":"a","data":"AB=="})", "Invalid base64 image data: Invalid last symbol, offset 1."},
      {R"({"imageId":"a","data":"AA"})", "Invalid base64 image data: Invalid input length"},
      {R"({"imageId":"a","data":""})", "Decoded image data is empty"},
  };
  // Each JSON body is parsed and sent as the request body, with no headers.
  for (const auto& [body, error] : json_cases) {
    dispatch::Request request;
    request.name = "save_image";
    request.body = *json::parse(body);
    EXPECT_EQ(answer_json(call(std::move(request))), "error: " + error) << error;
  }
  std::error_code ec;
  // The error_code overloads keep a never-created folder from throwing; no refused request may
  // have written anything.
  EXPECT_TRUE(!std::filesystem::exists(images(), ec) || std::filesystem::is_empty(images(), ec));
}

TEST_F(SaveImage, JsonFormTakesBase64AndIgnoresMistypedOptions) {
  const std::string jpeg = make_picture("jpg", 20, 10);
  dispatch::Request request;
  request.name = "save_image";
  // A numeric imageFormat, a non-boolean backgroundConversion and the unknown key are all ignored,
  // so the JPEG is stored unchanged.
  request.body = *json::parse(R"({"imageId":"j9","data":")" + text::base64_encode(jpeg) +
                              R"(","imageFormat":5,"backgroundConversion":"yes","extra":1})");
  EXPECT_EQ(answer_json(call(std::move(request))),
            R"({"id":"j9","path":"j9.jpg","width":20,"height":10,"thumbnail_path":"j9_thumb.webp"})");
  EXPECT_EQ(read(images() / "j9.jpg"), jpeg);
}

// Deferred conversion: answered at once with the stored bytes, pending until
// the background task replaced the file, then announced; the old name keeps
// being served from the new file.
TEST_F(SaveImage, DeferredConversionReplacesTheFileAndAnnouncesIt) {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> events;
  // The sink may run on another thread, so it records under the mutex and wakes the waiting test.
  testing::image_events()->connect([&](std::string_view name, const json::Value& payload) {
    std::lock_guard lock(mutex);
    events.push_back(std::string(name) + " " + json::write_compact(payload));
    cv.notify_all();
  });
  const std::string jpeg = make_picture("jpg", 50, 40);
  const std::string webp = make_picture("webp", 12, 12);
  // Both answers come at once with the stored path and pending_optimization, including the
  // already-WebP d2.
  ASSERT_EQ(answer_json(save_raw(jpeg, {{"x-image-id", "d1"}, {"x-image-format", "webp"}, {"x-background-conversion", "true"}})),
            R"({"id":"d1","path":"d1.jpg","width":50,"height":40,"thumbnail_path":"d1_thumb.webp","pending_optimization":true})");
  ASSERT_EQ(answer_json(save_raw(webp, {{"x-image-id", "d2"}, {"x-image-format", "webp"}, {"x-background-conversion", "true"}})),
            R"({"id":"d2","path":"d2.webp","width":12,"height":12,"thumbnail_path":"d2_thumb.webp","pending_optimization":true})");
  // Not pending under another spelling.
  EXPECT_FALSE(is_conversion_pending("D1.jpg"));
  {
    std::unique_lock lock(mutex);
    // Waits up to 60 seconds for both announcements; their order is not fixed, hence the sort
    // below.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return events.size() == 2; }));
  }
  // Disconnects the sink before events, mutex and cv go out of scope.
  testing::image_events()->connect(nullptr);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events[0], R"(image-optimized {"image_id":"d1","original_path":"d1.jpg","optimized_path":"d1.webp"})");
  // A WebP source keeps its path, though its bytes are still re-encoded, as checked below.
  EXPECT_EQ(events[1], R"(image-optimized {"image_id":"d2","original_path":"d2.webp","optimized_path":"d2.webp"})");
  EXPECT_FALSE(is_conversion_pending("d1.jpg"));
  EXPECT_FALSE(std::filesystem::exists(images() / "d1.jpg"));
  const std::string converted = read(images() / "d1.webp");
  EXPECT_EQ(probe(converted).loader, "VipsForeignLoadWebpBuffer");
  EXPECT_NE(read(images() / "d2.webp"), webp);  // re-encoded in place

  // The old name d1.jpg now answers with the converted file's bytes.
  EXPECT_EQ(answer_json(call_json("load_image", R"({"imagePath":"d1.jpg"})")), "raw: " + converted);
}

TEST(BackgroundConversion, UndecodableBytesLeaveTheStoredFileAndEndPending) {
  // A per-process temporary folder outside the fixture, using DataFolder's static file helpers.
  const auto dir = std::filesystem::temp_directory_path() / ("plixta-conv-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  DataFolder::write(dir / "x.png", "GIF89a broken");
  // Failing to decode leaves the stored file's bytes as they were and creates no .webp.
  EXPECT_FALSE(write_webp_replacement("x", "x.png", dir, "GIF89a broken").has_value());
  EXPECT_EQ(DataFolder::read(dir / "x.png"), "GIF89a broken");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.webp"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plixta::images
