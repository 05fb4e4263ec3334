/*
 * Exercises the thumbnail migration over a temporary data folder. `generate_missing_thumbnails` is
 * called directly with the local, boards and images folders, while `migrate_images`,
 * `save_elements_patch` and `cleanup_orphan_images` go through the fixture's dispatcher. The tests
 * check the naming rule, the counts, error texts and progress events, and the `thumbnailSrc`
 * written back into each board file. They also cover a missing, broken or oversized index, saves
 * racing the migration, and refusal to write a thumbnail through a symbolic link.
 */
#include "images/migration.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "records/board.hpp"

#include "images/support/data_folder.hpp"
#include "images/support/fixtures.hpp"

namespace plixta::images {
namespace {

using testing::DataFolder;
using Migration = DataFolder;

// Only the part before the first dot is kept: "photo.big.jpg" gives "photo_thumb.webp", and a name
// without a dot is used whole.
TEST(ThumbnailName, CutsAtTheFirstDot) {
  EXPECT_EQ(thumbnail_name_for("a1b2.png"), "a1b2_thumb.webp");
  EXPECT_EQ(thumbnail_name_for("photo.big.jpg"), "photo_thumb.webp");
  EXPECT_EQ(thumbnail_name_for("abc"), "abc_thumb.webp");
}

// Only e1, e5, e6 and e7 are counted (total 4: two generated, two errors). e2 already has a
// thumbnail, and Logo.SVG and the path with a folder are neither processed nor counted as skipped:
// none of these three files exists, yet none shows up as an error.
TEST_F(Migration, WritesThumbnailsRecordsThemAndReportsProgress) {
  write(images() / "a.png", testing::make_picture("png", 800, 400));
  write(images() / "broken.png", "GIF89a nope");
  // The Windows path is escaped twice, once for C++ and once for JSON, so the element's src is
  // C:\pics\a.png, the text the error message quotes.
  write_boards({{"b1", image_element("e1", "a.png") + "," + image_element("e2", "has.png", "has_thumb.webp") + "," +
                           image_element("e3", "Logo.SVG") + "," + image_element("e4", "u1/b1/x.webp") + "," +
                           image_element("e5", "C:\\\\pics\\\\a.png") + "," + image_element("e6", "broken.png")},
                {"b2", image_element("e7", "a.png")}});
  std::vector<std::string> events;
  auto result = generate_missing_thumbnails({local(), local() / "boards", images()},
                                            [&](const json::Value& v) { events.push_back(json::write_compact(v)); });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->thumbnails_generated, 2u);
  EXPECT_EQ(result->skipped, 0u);
  ASSERT_EQ(result->errors, 2u);
  ASSERT_EQ(result->error_messages.size(), 2u);
  EXPECT_EQ(result->error_messages[0], "Image file not found: C:\\pics\\a.png");
  EXPECT_TRUE(result->error_messages[1].starts_with("Failed to generate thumbnail for broken.png: Failed to load image: "))
      << result->error_messages[1];
  // Progress opens with a scanning event at zero, then one processing event per counted element
  // before it is handled, then the completion event: 1 + 4 + 1 = 6.
  EXPECT_EQ(events.front(), R"({"phase":"scanning","processed":0,"total":0})");
  EXPECT_EQ(events[1], R"({"phase":"processing","processed":0,"total":4,"current_image":"e1"})");
  EXPECT_EQ(events.back(), R"({"phase":"complete","processed":4,"total":4})");
  EXPECT_EQ(events.size(), 6u);
  // The 800×400 source is fitted to 384 on its longer side.
  EXPECT_EQ(testing::probe(read(images() / "a_thumb.webp")).width, 384);

  // Both boards use a.png and get the same thumbnail name; the file is rewritten with two-space
  // indentation and a space after each colon.
  const std::string b1 = read(local() / "boards" / "board-b1.json");
  EXPECT_NE(b1.find("\"thumbnailSrc\": \"a_thumb.webp\""), std::string::npos) << b1;
  EXPECT_NE(b1.find("\n  \"board\": {"), std::string::npos);
  EXPECT_NE(read(local() / "boards" / "board-b2.json").find("\"thumbnailSrc\": \"a_thumb.webp\""), std::string::npos);
}

// Without boards.json the run succeeds with an empty completion event; with an unparsable one it
// fails after the scanning event and sends no completion event.
TEST_F(Migration, MissingOrBrokenIndex) {
  std::vector<std::string> events;
  auto emit = [&](const json::Value& v) { events.push_back(json::write_compact(v)); };
  auto none = generate_missing_thumbnails({local(), local() / "boards", images()}, emit);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(events.back(), R"({"phase":"complete","processed":0,"total":0})");
  events.clear();
  write(local() / "boards.json", "{");
  auto broken = generate_missing_thumbnails({local(), local() / "boards", images()}, emit);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("Failed to parse boards.json: "));
  EXPECT_EQ(events, (std::vector<std::string>{R"({"phase":"scanning","processed":0,"total":0})"}));
}

// Saves landing on the boards while the migration records their thumbnails:
// neither the saves' notes nor the migration's thumbnail paths get lost.
TEST_F(Migration, SavesDuringTheMigrationAreKept) {
  write(images() / "a.png", testing::make_picture("png", 400, 300));
  const std::vector<std::string> boards = {"b1", "b2", "b3", "b4"};
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& id : boards) files.push_back({id, image_element("img-" + id, "a.png")});
  write_boards(files);

  // Set only after migrate_images has answered, while the savers keep writing the same board
  // files.
  std::atomic<bool> migrated{false};
  std::vector<std::vector<std::string>> acknowledged(boards.size());
  std::vector<std::string> failures(boards.size());
  std::vector<std::thread> savers;
  for (std::size_t b = 0; b < boards.size(); ++b) {
    savers.emplace_back([&, b] {
      // Bounded, and at least a few saves after the migration has ended.
      for (int i = 0, after = 0; i < 400 && after < 3; ++i) {
        // `after` counts iterations begun once the flag is seen: if that is iteration 10,
        // iterations 10, 11 and 12 still save, then the loop ends; 400 bounds a long migration.
        if (migrated) ++after;
        const std::string id = fmt::format("note-{}", i);
        const std::string note = fmt::format(
            R"({{"type":"note","id":"{}","x":0,"y":0,"width":10,"height":10,"rotation":0,"zIndex":2,"title":"","content":""}})", id);
        auto saved = call_json("save_elements_patch",
                               fmt::format(R"({{"board":{},"changed":[{}],"removedIds":[]}})", board_header(boards[b]), note));
        if (!saved) {
          failures[b] = saved.error();
          return;
        }
        // Only notes whose save answered exactly true must survive; other answers are not
        // recorded.
        if (std::get<json::Value>(*saved) == json::Value(true)) acknowledged[b].push_back(id);
      }
    });
  }
  const std::string report = answer_json(call_json("migrate_images", "{}"));
  migrated = true;
  for (auto& t : savers) t.join();
  EXPECT_EQ(report, R"({"thumbnails_generated":4,"skipped":0,"errors":0,"error_messages":[]})");

  // Each board must hold its image with the thumbnail path and every acknowledged note, so neither
  // writer overwrote the other's change.
  for (std::size_t b = 0; b < boards.size(); ++b) {
    ASSERT_EQ(failures[b], "") << boards[b];
    auto data = records::read_board_data(read(local() / "boards" / ("board-" + boards[b] + ".json")));
    ASSERT_TRUE(data) << data.error();
    std::set<std::string> stored;
    for (const auto& e : data->elements) {
      stored.insert(e.id);
      if (const auto* image = e.as<records::ImageFields>()) {
        EXPECT_EQ(image->thumbnail_src, std::optional<std::string>("a_thumb.webp")) << boards[b];
      }
    }
    ASSERT_TRUE(stored.contains("img-" + boards[b]));
    for (const auto& id : acknowledged[b]) EXPECT_TRUE(stored.contains(id)) << boards[b] << ": " << id << " lost";
  }
}

// The refusal leaves the outside file's text, counts no thumbnail and writes no thumbnailSrc into
// the board.
TEST_F(Migration, ThumbnailsAreNeverWrittenThroughALink) {
  // A link under the thumbnail's name that points out of the images folder.
  const std::filesystem::path outside = local().parent_path() / "outside.txt";
  write(outside, "keep");
  write(images() / "a.png", testing::make_picture("png", 40, 20));
  std::filesystem::create_symlink(outside, images() / "a_thumb.webp");
  write_boards({{"b1", image_element("e1", "a.png")}});
  auto result = generate_missing_thumbnails({local(), local() / "boards", images()}, [](const json::Value&) {});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->thumbnails_generated, 0u);
  ASSERT_EQ(result->error_messages.size(), 1u);
  EXPECT_EQ(result->error_messages[0],
            "Failed to write thumbnail for a.png: Path traversal detected: path escapes allowed directory");
  EXPECT_EQ(read(outside), "keep");
  EXPECT_EQ(read(local() / "boards" / "board-b1.json").find("thumbnailSrc"), std::string::npos);
}

// Both readers of the index refuse one above 128 MiB on its size alone, with
// the text `list_boards` gives. The file is sparse, so it costs no disk.
TEST_F(Migration, AnIndexAboveTheReadCapIsRefusedByMigrationAndCleanup) {
  // Resizing the empty file to 129 × 1024 × 1024 = 135,266,304 bytes gives the size reported as
  // 129.0 MB; cleanup puts "Cleanup aborted: " before the same text.
  write(local() / "boards.json", "");
  std::filesystem::resize_file(local() / "boards.json", 129u * 1024u * 1024u);
  const std::string too_large = "boards.json is 129.0 MB, above the 128 MB this app will load. The most likely cause is corruption.";
  const std::string migrated = answer_json(call_json("migrate_images", "{}"));
  EXPECT_EQ(migrated, "error: " + too_large);
  const std::string cleaned = answer_json(call_json("cleanup_orphan_images", R"({"gcStartTimestamp":30})"));
  EXPECT_EQ(cleaned, "error: Cleanup aborted: " + too_large);
}

}  // namespace
}  // namespace plixta::images
