// A long burst of deferred WebP conversions from several callers at once,
// while the stored names are read back, some images deleted, boards naming
// the pictures saved and the orphan clean-up run, the way pages importing
// many pictures with the "webp" setting drive the core. Run
// under the sanitizers (ASan CTest, and a ThreadSanitizer build of this test)
// it shows races of the conversion path; on its own it checks that every
// conversion ends, announces itself and leaves nothing pending.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "events/events.hpp"
#include "images/conversion.hpp"
#include "images/support/data_folder.hpp"
#include "images/support/fixtures.hpp"
#include "runtime/data_location_gate.hpp"

namespace plixta::images {
namespace {

using testing::make_picture;
using testing::probe;

using ConversionBurst = testing::DataFolder;

TEST_F(ConversionBurst, EveryConversionEndsAnnouncedWithNothingPending) {
  constexpr int kCallers = 8;
  constexpr int kPerCaller = 24;
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"jpg", make_picture("jpg", 64, 48)},
      {"png", make_picture("png", 40, 30, 4)},
      {"webp", make_picture("webp", 24, 24)},
      {"png", make_picture("gif", 20, 10)},  // a GIF is stored under "png"
      {"png", make_picture("jpg", 2100, 40)},  // fitted: stored as PNG until converted
  };

  std::mutex mutex;
  std::condition_variable cv;
  std::multiset<std::string> announced;
  testing::image_events()->connect([&](std::string_view name, const json::Value& payload) {
    if (name != "image-optimized") return;
    std::lock_guard lock(mutex);
    announced.insert(*payload.if_object()->find("image_id")->if_string());
    cv.notify_all();
  });

  std::mutex failure_mutex;
  std::vector<std::string> failures;
  auto failed = [&](std::string what) {
    std::lock_guard lock(failure_mutex);
    failures.push_back(std::move(what));
  };
  std::vector<std::string> kept, deleted;
  std::mutex lists;
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      // Each caller keeps a board of its own naming every picture it kept so
      // far, saved while the conversions of those pictures run.
      const auto created = call_json("create_board", R"({"name":"Burst"})");
      if (!created) return failed("create_board: " + created.error());
      const std::string board = answer_json(created);
      std::string elements;
      for (int i = 0; i < kPerCaller; ++i) {
        const auto& [extension, bytes] = pictures[(c + i) % pictures.size()];
        const std::string id = "c" + std::to_string(c) + "-" + std::to_string(i);
        const auto saved = save_raw(bytes, {{"x-image-id", id}, {"x-image-format", "webp"}, {"x-background-conversion", "true"}});
        const std::string stored = id + "." + extension;
        if (answer_json(saved).find("\"pending_optimization\":true") == std::string::npos) failed(answer_json(saved));
        // The page loads what it was told about while the conversion may be replacing it.
        const auto loaded = call_json("load_image", R"({"imagePath":")" + stored + R"("})");
        if (!loaded) failed(stored + ": " + loaded.error());
        const bool remove = i % 6 == 5;
        if (remove) (void)call_json("delete_image", R"({"imagePath":")" + stored + R"("})");
        if (!remove) {
          elements += std::string(elements.empty() ? "" : ",") + image_element("e-" + id, stored, id + "_thumb.webp");
        }
        if (i % 4 == 3) {
          const auto saved_board = call_json("save_board", R"({"boardData":{"board":)" + board + R"(,"elements":[)" +
                                                               elements + R"(],"viewport":{"zoom":1,"panX":0,"panY":0}}})");
          if (!saved_board) failed("save_board: " + saved_board.error());
        }
        if (i % 8 == 7) {
          const auto cleaned = call_json("cleanup_orphan_images", R"({"gcStartTimestamp":)" + std::to_string(now()) + "}");
          if (!cleaned) failed("cleanup_orphan_images: " + cleaned.error());
        }
        std::lock_guard lock(lists);
        (remove ? deleted : kept).push_back(id);
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures, std::vector<std::string>{});

  constexpr std::size_t kTotal = kCallers * kPerCaller;
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::minutes(5), [&] { return announced.size() == kTotal; }))
        << announced.size() << " of " << kTotal << " conversions announced";
  }
  testing::image_events()->connect(nullptr);
  EXPECT_EQ(std::set<std::string>(announced.begin(), announced.end()).size(), kTotal);

  for (const auto& id : kept) {
    for (const char* extension : {"jpg", "png", "webp"}) {
      EXPECT_FALSE(is_conversion_pending(id + "." + extension)) << id;
    }
    EXPECT_FALSE(std::filesystem::exists(images() / (id + ".jpg"))) << id;
    EXPECT_FALSE(std::filesystem::exists(images() / (id + ".png"))) << id;
    EXPECT_EQ(probe(read(images() / (id + ".webp"))).loader, "VipsForeignLoadWebpBuffer") << id;
  }
}

// A conversion that a data move overtook leaves the old folder alone: the
// picture as stored, already copied to the new location, stays in use.
TEST_F(ConversionBurst, ConversionAfterAMoveLeavesTheOldFolderAlone) {
  const std::string png = make_picture("png", 40, 30);
  write(images() / "moved.png", png);
  const auto custom = root_ / "elsewhere";
  std::filesystem::create_directories(custom);
  auto move = boost::asio::co_spawn(runtime::io_executor(), runtime::data_location_gate().hold_alone(),
                                    boost::asio::use_future)
                  .get();
  start_background_conversion(images(), "moved", PendingConversion{"moved.png", png, {}}, testing::image_events());
  write(app() / "config.json", "{\"version\":\"1.0.0\",\"dataDirectory\":\"" + custom.string() + "\"}");
  move.release();
  for (int i = 0; i < 2000 && is_conversion_pending("moved.png"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(is_conversion_pending("moved.png"));
  EXPECT_FALSE(std::filesystem::exists(images() / "moved.webp"));
  EXPECT_EQ(read(images() / "moved.png"), png);
}

}  // namespace
}  // namespace plixta::images
