/*
 * Tests moving the whole data location to a folder the user picks, through the commands and the
 * data_location calls. A move reports its phases as events, records its progress in a journal and
 * writes the chosen place into config.json. The journal lets recover_interrupted_move finish or
 * roll back a move that was cut short. The testing hooks crash_at, after_copy, fail_target_write,
 * free_space_reads and the files::testing step failure inject faults and are cleared again after
 * use, so each case starts from the same state. A gate holds saves while a move copies, and the
 * race test checks that those saves land in the new place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "data_location/data_move.hpp"
#include "data_location/location_rules.hpp"
#include "data_location/move_journal.hpp"
#include "files/atomic_write_testing.hpp"
#include "move_fixture.hpp"
#include "runtime/data_location_gate.hpp"

namespace plixta::testing {
namespace {

namespace fs = std::filesystem;
using data_location::testing::MoveStep;
using MoveTest = MoveFixture;

TEST_F(MoveTest, MovesEveryFileVerifiesAndRecordsTheNewLocation) {
  make_data_location(app());
  const auto before = data_part(app());
  const fs::path target = root_ / "new place";
  fs::create_directories(target);

  auto answer = move_to(target);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(tree(target), before);  // only data: no device files, no journal
  EXPECT_EQ(data_part(app()), before);  // the old copy stays until deleted
  EXPECT_FALSE(fs::exists(journal()));
  // config.json now holds the target as a quoted string, and local_data_dir already resolves to
  // it.
  EXPECT_NE(read(config()).find(quoted(target)), std::string::npos);
  EXPECT_EQ(*user_data::local_data_dir(), target / "local");
  // A full move emits exactly these phases in this order; refusals and the record-only move give
  // shorter lists.
  EXPECT_EQ(phases(), (std::vector<std::string>{"preparing", "copying", "verifying", "cleanup", "complete"}));
  const auto done = last_event();
  EXPECT_EQ(done.find("progress")->number_or(-1), 100);
  // The last event reports 100 percent, with every counted byte transferred.
  EXPECT_EQ(done.find("transferredBytes")->number_or(0), done.find("totalBytes")->number_or(-1));

  auto info = call("get_data_location");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info->find("path")->if_string(), target.string());
  EXPECT_EQ(info->find("boardCount")->number_or(-1), 3);  // local/ and users/u1/ alike
  EXPECT_FALSE(*info->find("isDefault")->if_bool());
}

// Each refusal answers its text before anything is written: no journal, no
// configuration change, nothing in either place.
TEST_F(MoveTest, RefusedTargetsLeaveBothPlacesAsTheyWere) {
  make_data_location(app());
  const auto before = tree(app());
  fs::create_directories(root_ / "full");
  write(root_ / "full" / "keep.txt", "mine");
  write(root_ / "a file", "x");
  fs::create_directories(app() / "local" / "inside");
  // Each path stops at a different check. Whitespace alone counts as empty, and 4097 characters is
  // one over the limit. /usr/share is refused by its /usr prefix, and the last three compare the
  // target with the current location: equal to it, inside it or holding it.
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"", "Path cannot be empty"},
      {"  \t", "Path cannot be empty"},
      {std::string(4097, 'a'), "Path is too long (max 4096 characters)"},
      {(root_ / "missing").string(), "Path does not exist"},
      {(root_ / "a file").string(), "Path is not a directory"},
      {"/usr/share", "Cannot use system directory: /usr"},
      {(root_ / "full").string(), "The new location must be an empty folder"},
      {app().string(), "The new location is the current data location"},
      {(app() / "local" / "inside").string(), "The new location lies inside the current data location"},
      {root_.string(), "The new location holds the current data location"},
  };
  // Events are cleared for each case so that phases shows this attempt alone: preparing, then
  // error.
  for (const auto& c : cases) {
    clear_events();
    auto answer = move_to(c.path);
    ASSERT_FALSE(answer) << c.path;
    EXPECT_EQ(answer.error(), c.text);
    EXPECT_EQ(phases(), (std::vector<std::string>{"preparing", "error"})) << c.text;
    EXPECT_EQ(*last_event().find("error")->if_string(), c.text);
    EXPECT_EQ(tree(app()), before) << c.text;
    EXPECT_EQ(read(root_ / "full" / "keep.txt"), "mine");
  }
  // The validation command answers a refusal as valid false with the text, not as a failed call.
  auto with_nul = call("validate_data_location", R"({"path":"/tmp/a\u0000b"})");
  ASSERT_TRUE(with_nul);
  EXPECT_EQ(json::write_compact(*with_nul), R"j({"valid":false,"error":"Path contains invalid characters (null bytes)"})j");
}

// A move cut short at each step, as a crash would leave it, is finished or
// rolled back by the recovery at the next start; either way the data location
// then in force holds every file, and the old copy is untouched.
TEST_F(MoveTest, InterruptedAtEveryStepAndRecoveredWithEveryFileIntact) {
  // Only a crash during the copy is rolled back; from verification on, the recovery completes the
  // move into the target.
  const struct {
    MoveStep step;
    const char* action;
    bool lands_in_target;
  } cases[] = {
      {MoveStep::Copy, "rollback", false},
      {MoveStep::Verify, "complete", true},
      {MoveStep::Record, "complete", true},
      {MoveStep::Delete, "complete", true},
  };
  make_data_location(app());
  const auto before = data_part(app());
  int n = 0;
  for (const auto& c : cases) {
    const fs::path target = root_ / ("target" + std::to_string(n++));
    fs::create_directories(target);
    // Resetting first makes every case move out of the default location, since an earlier case may
    // have left its target recorded.
    ASSERT_TRUE(call("reset_data_location"));
    data_location::testing::crash_at(c.step);
    ASSERT_FALSE(move_to(target));
    data_location::testing::crash_at(std::nullopt);
    // The crash leaves the journal behind for the recovery to read.
    ASSERT_TRUE(fs::exists(journal()));

    const auto recovered = data_location::recover_interrupted_move();
    EXPECT_TRUE(recovered.recovery_needed);
    EXPECT_EQ(recovered.action, std::optional<std::string>(c.action));
    EXPECT_EQ(recovered.error, std::nullopt);
    EXPECT_FALSE(fs::exists(journal()));
    const fs::path location = *user_data::resolve_data_dir();
    EXPECT_EQ(location, c.lands_in_target ? target : app());
    // Both the location in force and the old place still hold the data exactly as before.
    EXPECT_EQ(data_part(location), before);
    EXPECT_EQ(data_part(app()), before);
    if (!c.lands_in_target) {
      EXPECT_TRUE(fs::exists(target));  // the folder the user chose stays, emptied
      EXPECT_TRUE(fs::is_empty(target));
    }
  }
}

// Failures the move itself sees: it cleans up only what it made, removes or
// keeps its journal as each case needs, and the data location stays.
TEST_F(MoveTest, FailedCopyAndFailedVerificationCleanUpOnlyTheirOwnCopy) {
  make_data_location(app());
  const fs::path target = root_ / "target";
  fs::create_directories(target);

  // A link to nothing cannot be copied, so the copy fails, and the move removes what it had copied
  // along with its journal.
  fs::create_symlink(root_ / "nowhere", app() / "local" / "images" / "dangling.png");
  auto copy_failed = move_to(target);
  ASSERT_FALSE(copy_failed);
  EXPECT_TRUE(copy_failed.error().starts_with("Failed to copy Some(\"dangling.png\"): No such file or directory"))
      << copy_failed.error();
  EXPECT_EQ(*last_event().find("phase")->if_string(), "error");
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_FALSE(fs::exists(journal()));
  fs::remove(app() / "local" / "images" / "dangling.png");

  // after_copy runs once the copy is written and before it is checked, so it can spoil the copy.
  // Cutting p1.png to 10 bytes makes the sizes differ.
  data_location::testing::after_copy([](const fs::path& copy) { fs::resize_file(copy / "local" / "images" / "p1.png", 10); });
  auto differs = move_to(target);
  ASSERT_FALSE(differs);
  EXPECT_EQ(differs.error(), "Verification failed. Data was not moved.");
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_FALSE(fs::exists(journal()));

  // Same size, other bytes: only a checksum can tell.
  data_location::testing::after_copy([](const fs::path& copy) {
    std::string text = read(copy / "local" / "images" / "p2.png");
    text[5] = 'Z';
    write(copy / "local" / "images" / "p2.png", text);
  });
  auto picture_changed = move_to(target);
  ASSERT_FALSE(picture_changed);
  EXPECT_EQ(picture_changed.error(), "Verification failed. Data was not moved.");

  // A change in the index is reported as a critical mismatch, with a text separate from that for a
  // changed picture.
  data_location::testing::after_copy([](const fs::path& copy) {
    std::string text = read(copy / "local" / "boards.json");
    text[text.find("b1")] = 'x';
    write(copy / "local" / "boards.json", text);
  });
  auto critical = move_to(target);
  ASSERT_FALSE(critical);
  EXPECT_EQ(critical.error(), "Critical file checksum mismatch. Data was not moved.");
  EXPECT_TRUE(fs::is_empty(target));
  ASSERT_TRUE(fs::exists(journal()));  // left at "verifying" for the recovery
  EXPECT_EQ(data_location::recover_interrupted_move().action, std::optional<std::string>("rollback"));

  // After that rollback the default location is still in force, and no config.json was ever
  // written.
  EXPECT_EQ(*user_data::resolve_data_dir(), app());
  EXPECT_FALSE(fs::exists(config()));
}

// A target on a volume that is full or read-only, or turns so during the
// copy: each point of failure answers its text, sends it as the last event,
// and leaves the data location and the target as they were.
TEST_F(MoveTest, FullOrReadOnlyTargetFailsAtEachPointAndLeavesBothPlacesAsTheyWere) {
  using data_location::testing::TargetWrite;
  using Space = std::optional<std::expected<std::uint64_t, int>>;
  make_data_location(app());
  const auto before = tree(app());
  const fs::path target = root_ / "target";
  fs::create_directories(target);
  // The space check measures the target through the validation command; the required figure is the
  // data's size plus kSpaceMargin.
  const std::string check = "{\"path\":" + quoted(target) + "}";
  auto measured = call("validate_data_location", check);
  ASSERT_TRUE(measured) << measured.error();
  const auto required = static_cast<std::uint64_t>(measured->find("requiredSpace")->number_or(0));
  ASSERT_EQ(required, data_location::directory_size(app()) + data_location::kSpaceMargin);

  // The refusal text gives both figures through format_byte_size.
  const std::string need = data_location::format_byte_size(required);
  const std::string short_of = data_location::format_byte_size(required - 1);
  // Each case sets what the free-space check reads, which kind of target write fails and with
  // which errno, and how many writes of that kind succeed first. With free space unknown the move
  // goes ahead and fails only when the bytes stop fitting.
  const struct {
    const char* point;
    Space free_space;
    std::optional<TargetWrite> write;
    int error_number;
    int after;  // writes of that kind that succeed first
    std::string starts, ends;
  } cases[] = {
      {"less free space than the data and the margin", std::uint64_t(required - 1), {}, 0, 0,
       "Not enough space. Need " + need + " but only " + short_of + " available.", ""},
      {"a read-only volume", {}, TargetWrite::Probe, EROFS, 0,
       "Cannot write to this location. Check folder permissions.", ""},
      {"a folder of the copy cannot be made", {}, TargetWrite::Folder, EACCES, 1,
       "Failed to create directory " + target.string() + "/", ": Permission denied"},
      {"a file of the copy cannot be created", {}, TargetWrite::File, EROFS, 3, "Failed to copy Some(\"",
       "\"): Read-only file system (os error 30)"},
      {"free space unknown, and the volume fills up", std::unexpected(EIO), TargetWrite::Bytes, ENOSPC, 4,
       "Failed to copy Some(\"", "\"): No space left on device (os error 28)"},
      {"the volume reports it full when a file closes", {}, TargetWrite::Close, EDQUOT, 2, "Failed to copy Some(\"",
       "\"): Disk quota exceeded (os error 122)"},
      {"the volume reports it full when the copy is flushed", {}, TargetWrite::Flush, ENOSPC, 0,
       "Failed to flush the copy to disk: No space left on device (os error 28)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    clear_events();
    // Both hooks are cleared right after each move so that the next case and the final move run
    // unhindered.
    data_location::testing::free_space_reads(c.free_space);
    data_location::testing::fail_target_write(c.write, c.error_number, c.after);
    auto answer = move_to(target);
    data_location::testing::fail_target_write(std::nullopt);
    data_location::testing::free_space_reads(std::nullopt);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with(c.starts)) << answer.error();
    EXPECT_TRUE(answer.error().ends_with(c.ends)) << answer.error();
    const auto last = last_event();
    EXPECT_EQ(*last.find("phase")->if_string(), "error");
    EXPECT_EQ(*last.find("error")->if_string(), answer.error());
    EXPECT_EQ(tree(app()), before);  // no journal, no config.json, every file as it was
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_EQ(*user_data::resolve_data_dir(), app());
  }

  // The figures of the space check, and its boundary: exactly the required space is enough.
  const std::pair<Space, std::string> checks[] = {
      {std::uint64_t(required - 1), R"({"valid":false,"error":"Not enough space. Need )" + need + " but only " + short_of +
                                        R"( available.","availableSpace":)" + std::to_string(required - 1) +
                                        R"(,"requiredSpace":)" + std::to_string(required) + "}"},
      {std::uint64_t(required), R"({"valid":true,"availableSpace":)" + std::to_string(required) + R"(,"requiredSpace":)" +
                                    std::to_string(required) + "}"},
      {std::unexpected(EIO), R"({"valid":true,"requiredSpace":)" + std::to_string(required) + "}"},
  };
  // One byte short is refused with both figures, and exactly the required space passes. A free
  // space that cannot be read also passes, with availableSpace left out.
  for (const auto& [space, text] : checks) {
    data_location::testing::free_space_reads(space);
    auto checked = call("validate_data_location", check);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(json::write_compact(*checked), text);
  }
  data_location::testing::free_space_reads(std::nullopt);
  ASSERT_TRUE(move_to(target));  // the same target takes the move once the volume has room
}

TEST_F(MoveTest, CancelStopsTheCopyWithItsOwnPhase) {
  make_data_location(app());
  const fs::path target = root_ / "target";
  fs::create_directories(target);
  EXPECT_EQ(call("cancel_data_move").error(), "No data move operation in progress");

  // The event callback cancels as soon as copying is reported, so the cancel lands mid-copy.
  on_event_ = [](const json::Value& e) {
    if (*e.find("phase")->if_string() == "copying") (void)data_location::cancel_data_move();
  };
  auto answer = move_to(target);
  on_event_ = nullptr;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Operation cancelled");
  const auto e = last_event();
  EXPECT_EQ(*e.find("phase")->if_string(), "cancelled");
  EXPECT_EQ(*e.find("error")->if_string(), "Operation cancelled");
  // A cancelled move empties the target and drops its journal, like the other failures it sees
  // itself.
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_FALSE(fs::exists(journal()));
  // Once the cancelled move has ended there is again nothing to cancel.
  EXPECT_EQ(call("cancel_data_move").error(), "No data move operation in progress");
}

TEST_F(MoveTest, SecondMoveAndRecoveryAreRefusedWhileOneRuns) {
  make_data_location(app());
  const fs::path target = root_ / "target", other = root_ / "other";
  fs::create_directories(target);
  fs::create_directories(other);
  Result<json::Value> second = fail(""), recovery = fail("");
  // The hook runs inside the first move, so both calls meet a move in progress.
  data_location::testing::after_copy([&](const fs::path&) {
    second = move_to(other);
    recovery = call("check_and_recover_migration");
  });
  ASSERT_TRUE(move_to(target));
  EXPECT_EQ(second.error(), "A data move is already in progress");
  ASSERT_TRUE(recovery);
  // Recovery answers recoveryNeeded true with no action and an error, and the running move still
  // completes into the target.
  EXPECT_TRUE(*recovery->find("recoveryNeeded")->if_bool());
  EXPECT_TRUE(recovery->find("action")->is_null());
  EXPECT_TRUE(recovery->find("error")->if_string()->starts_with("A data move is in progress"));
  EXPECT_TRUE(fs::is_empty(other));
  EXPECT_EQ(*user_data::resolve_data_dir(), target);
}

// Saves never stop for a move: those that arrive while it copies wait and
// then land in the new location, so none is lost.
TEST_F(MoveTest, StreamOfSavesRacingAMoveLosesNone) {
  make_data_location(app());
  fs::remove(app() / "local" / "boards.json");  // the saves start the index afresh
  // Forty pictures of 200,000 bytes each, 8,000,000 bytes in all, give the copy enough work for
  // saves to overlap it.
  for (int i = 0; i < 40; ++i) write(app() / "local" / "images" / ("bulk" + std::to_string(i) + ".png"), std::string(200'000, 'b'));
  const fs::path target = root_ / "target";
  fs::create_directories(target);

  // The copy finishes only once a save is waiting for it, so saves surely race the move.
  data_location::testing::after_copy([](const fs::path&) {
    // Up to 2000 polls of 5 ms, ten seconds in all, wait for a save to queue at the gate.
    for (int i = 0; i < 2000 && runtime::data_location_gate().waiting() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(runtime::data_location_gate().waiting(), 0u);
  });
  // moved is atomic because the saver thread reads it while the main thread sets it.
  std::atomic<bool> moved = false;
  std::vector<std::string> created;
  std::thread saver([&] {
    // The saver keeps creating boards until three have succeeded after the move returned, so its
    // saves fall before, during and after the move.
    for (int after_move = 0; after_move < 3;) {
      auto board = call("create_board", R"({"name":"during the move"})");
      ASSERT_TRUE(board) << board.error();
      created.push_back(*board->find("id")->if_string());
      if (moved) ++after_move;
    }
  });
  auto answer = move_to(target);
  moved = true;
  saver.join();
  ASSERT_TRUE(answer) << answer.error();

  auto listed = call("list_boards");
  ASSERT_TRUE(listed);
  std::set<std::string> ids;
  for (const auto& b : *listed->if_array()) ids.insert(*b.find("id")->if_string());
  // Every board created, whichever side of the move it fell on, must be listed and have its file
  // in the target.
  for (const auto& id : created) {
    EXPECT_TRUE(ids.contains(id)) << id;
    EXPECT_TRUE(fs::exists(target / "local" / "boards" / ("board-" + id + ".json"))) << id;
  }
}

TEST_F(MoveTest, OnlyTheCopyAVerifiedMoveLeftBehindCanBeDeleted) {
  make_data_location(app());
  const fs::path target = root_ / "target";
  fs::create_directories(target);
  fs::create_directories(root_ / "unrelated");
  write(root_ / "unrelated" / "keep.txt", "mine");

  // Builds the command argument, with the path quoted as a JSON string.
  const auto oldpath = [](const fs::path& p) { return "{\"oldPath\":" + quoted(p) + "}"; };
  // Before any move there is no left-behind location, so an unrelated folder is refused, and the
  // current one gets its own text.
  EXPECT_EQ(call("delete_old_data", oldpath(root_ / "unrelated")).error(),
            "Only the data location that a verified move left behind can be deleted");
  EXPECT_EQ(call("delete_old_data", oldpath(app())).error(), "Cannot delete the current data location");
  ASSERT_TRUE(move_to(target));
  // After the move the target is current, and a path inside it is refused as such.
  EXPECT_EQ(call("delete_old_data", oldpath(target / "local")).error(), "Cannot delete the current data location");
  EXPECT_EQ(call("delete_old_data", oldpath(root_ / "unrelated")).error(),
            "Only the data location that a verified move left behind can be deleted");

  // The answer is the freed byte count: the sizes of local and users, which are the only folders
  // removed.
  const auto size = data_location::directory_size(app() / "local") + data_location::directory_size(app() / "users");
  auto freed = call("delete_old_data", oldpath(app()));
  ASSERT_TRUE(freed) << freed.error();
  EXPECT_EQ(freed->number_or(-1), double(size));
  EXPECT_FALSE(fs::exists(app() / "local"));
  EXPECT_FALSE(fs::exists(app() / "users"));
  EXPECT_TRUE(fs::exists(config()));  // the application's own files stay
  EXPECT_EQ(read(root_ / "unrelated" / "keep.txt"), "mine");
  EXPECT_EQ(*user_data::resolve_data_dir(), target);
  // The old location can be deleted once; a second request is refused.
  EXPECT_EQ(call("delete_old_data", oldpath(app())).error(),
            "Only the data location that a verified move left behind can be deleted");
}

TEST_F(MoveTest, RecordingWithoutDataCopiesNothingAndDropsAStaleJournal) {
  make_data_location(app());
  const fs::path target = root_ / "target";
  fs::create_directories(target);
  write(target / "already.txt", "x");  // a folder in use may hold data
  write(journal(), R"({"inProgress":true,"phase":"copying"})");
  // Passing false records the target without copying. There is no copying or verifying phase, the
  // file already there is left as it is, and the stale journal is dropped.
  ASSERT_TRUE(move_to(target, false));
  EXPECT_EQ(phases(), (std::vector<std::string>{"preparing", "cleanup", "complete"}));
  EXPECT_EQ(tree(target).size(), 1u);
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(*user_data::resolve_data_dir(), target);
  ASSERT_TRUE(call("reset_data_location"));
  // Reset writes a config.json that holds only its version, and the default location is in force
  // again.
  EXPECT_EQ(read(config()), "{\n  \"version\": \"1.0.0\"\n}");
  EXPECT_EQ(*user_data::resolve_data_dir(), app());
}

// A write of config.json or of the journal that fails part-way leaves the
// file as it was, so the custom location is never forgotten.
TEST_F(MoveTest, FailedConfigAndJournalWritesKeepTheOldFiles) {
  make_data_location(app());
  const fs::path target = root_ / "target";
  fs::create_directories(target);
  ASSERT_TRUE(move_to(target, false));
  const std::string recorded = read(config());

  // A write failure inside the atomic file write makes the reset fail, with both layers of the
  // message, and keeps the recorded config.json.
  files::testing::fail_at(files::testing::Step::Write);
  auto reset = call("reset_data_location");
  ASSERT_FALSE(reset);
  EXPECT_TRUE(reset.error().starts_with("Failed to write config.json: Failed to write to temp file: ")) << reset.error();
  EXPECT_EQ(read(config()), recorded);
  EXPECT_EQ(*user_data::resolve_data_dir(), target);

  const std::string journal_text = R"({"inProgress":true,"phase":"copying"})";
  write(journal(), journal_text);
  // The journal's phase update fails the same way, and the journal keeps its earlier text.
  EXPECT_TRUE(data_location::update_migration_phase(data_location::MigrationPhase::Verifying).error().starts_with(
      "Failed to write migration state: "));
  files::testing::fail_at(std::nullopt);
  EXPECT_EQ(read(journal()), journal_text);
}

// Journals as a crash or another writer may leave them.
TEST_F(MoveTest, RecoveryDecidesFromTheJournal) {
  make_data_location(app());
  const fs::path target = root_ / "target";
  const auto journal_text = [&](const char* phase, bool with_source = true) {
    std::string text = "{\"inProgress\":true,";
    if (with_source) text += "\"sourcePath\":" + quoted(app()) + ",";
    return text + "\"targetPath\":" + quoted(target) + ",\"phase\":\"" + phase + "\"}";
  };
  // Turns a recovery result into the JSON that the command answers.
  const auto answer = [] { return json::write_compact(data_location::to_json(data_location::recover_interrupted_move())); };

  EXPECT_EQ(answer(), R"({"recoveryNeeded":false,"action":null,"error":null})");
  // A journal that is not in progress, does not parse or names an unknown phase needs no recovery
  // and is left as it was.
  for (const char* text : {R"({"inProgress":false,"phase":"copying"})", "{\"inProgress\":tru", R"({"inProgress":true,"phase":"done"})"}) {
    write(journal(), text);
    EXPECT_EQ(answer(), R"({"recoveryNeeded":false,"action":null,"error":null})") << text;
    EXPECT_EQ(read(journal()), text);
    fs::remove(journal());
  }

  // A verifying journal whose target folder is missing is still rolled back.
  write(journal(), journal_text("verifying"));  // no target folder
  EXPECT_EQ(answer(), R"({"recoveryNeeded":true,"action":"rollback","error":null})");

  fs::create_directories(target);
  write(target / "mine.txt", "was here before");
  fs::create_directories(target / "local");
  write(target / "local" / "boards.json", "partial");
  // Rolling back a copying journal that has a source removes only local from the target and keeps
  // the file that was already there.
  write(journal(), journal_text("copying"));
  EXPECT_EQ(answer(), R"({"recoveryNeeded":true,"action":"rollback","error":null})");
  EXPECT_FALSE(fs::exists(target / "local"));
  EXPECT_EQ(read(target / "mine.txt"), "was here before");

  write(journal(), journal_text("copying", false));
  fs::create_directories(target / "local");
  EXPECT_EQ(answer(), R"({"recoveryNeeded":true,"action":"rollback","error":null})");
  EXPECT_TRUE(fs::exists(target / "local"));  // without a source nothing tells what the move made

  // A journal at updatingConfig is completed, and the target becomes the location in force.
  write(journal(), journal_text("updatingConfig"));
  EXPECT_EQ(answer(), R"({"recoveryNeeded":true,"action":"complete","error":null})");
  EXPECT_EQ(*user_data::resolve_data_dir(), target);
}

TEST(ByteSizeText, Table) {
  // Below 1024 bytes the count is exact; above that, one decimal is kept, with halves going to the
  // even digit. 1280 is 1.25 KB, shown as 1.2, and 1792 is 1.75 KB, shown as 1.8. 1,048,575 bytes
  // rounds to 1024.0 KB because it is still under 1 MB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},       {1023, "1023 bytes"},         {1024, "1.0 KB"},  {1536, "1.5 KB"},
      {1280, "1.2 KB"},     {1792, "1.8 KB"},             {1'048'575, "1024.0 KB"},
      {1'048'576, "1.0 MB"}, {1'073'741'824, "1.0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(data_location::format_byte_size(bytes), text) << bytes;
}

TEST(SystemFolders, RefusedByTextPrefix) {
  // The rule compares text prefixes, so /binaries is refused as /bin.
  const std::pair<std::string, std::string> cases[] = {{"/binaries", "/bin"}, {"/sys/kernel", "/sys"}, {"/proc/self", "/proc"}};
  for (const auto& [path, entry] : cases) {
    std::error_code ec;
    if (!fs::exists(path, ec)) continue;  // the rule needs a path that resolves
    auto refused = data_location::validate_data_path(path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(), "Cannot use system directory: " + entry);
  }
}

}  // namespace
}  // namespace plixta::testing
