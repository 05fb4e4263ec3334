#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "dispatch/dispatcher.hpp"
#include "export/export_commands.hpp"
#include "export/export_paths.hpp"
#include "textutil/text.hpp"
#include "platform/stand_ins/folder_save_dialog.hpp"
#include "runtime/runtime.hpp"
#include "support/run_task.hpp"

namespace plixta::export_ {
namespace {

namespace fs = std::filesystem;

// Answers every save dialog with the next scripted choice.
class ScriptedDialogs : public platform::Dialogs {
 public:
  // The default is an empty optional, so a save dialog that no test scripted reports a cancel;
  // setting a failed Result exercises the dialog-error path instead.
  Result<std::optional<std::string>> next = std::optional<std::string>{};
  // Keeps the options of the most recent save call so tests can inspect the filters and default
  // path that pick_export_path passed.
  platform::SaveDialogOptions last;
  void open(platform::OpenDialogOptions, platform::Answer<std::optional<std::vector<std::string>>> answer) override {
    answer(std::optional<std::vector<std::string>>{});
  }
  void save(platform::SaveDialogOptions options, platform::Answer<std::optional<std::string>> answer) override {
    last = options;
    // next is copied at call time, so changing it afterwards cannot alter an answer that is still
    // in flight. The detached thread means pick_export_path must cope with an answer arriving on a
    // thread other than the one that asked.
    std::thread([answer, n = next] { answer(n); }).detach();  // answered from another thread, as GTK does
  }
};

// Hands the awaitable from pick_export_path to run_to_end and returns its outcome, so tests can
// assert on it directly.
Result<std::optional<std::string>> pick_now(platform::Dialogs* dialogs, std::string_view name, std::string_view ext) {
  return plixta::testing::run_to_end(pick_export_path(dialogs, name, ext));
}

// Reads in binary mode so the bytes written by save_export_file are compared exactly.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent test processes and different tests out of each
    // other's folders; remove_all clears anything left by an earlier run that did not reach
    // TearDown.
    dir_ = fs::temp_directory_path() / ("plixta-export-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Lets the dialog choose `path`, then answers pick_export_path's outcome.
  Result<std::optional<std::string>> pick(const std::string& path, std::string_view extension = "png") {
    // Set before the call so the detached answering thread picks up this path.
    dialogs_.next = std::optional<std::string>(path);
    return pick_now(&dialogs_, "Board", extension);
  }
  // raw=false sends an empty JSON object instead of bytes, which lets a test check the body-kind
  // rejection.
  dispatch::Outcome save(std::string_view header_path, std::string body, bool raw = true) {
    dispatch::Request request;
    request.name = "save_export_file";
    if (raw) request.body = dispatch::RawBytes{std::move(body)};
    else request.body = json::Value(json::Object{});
    // The header is added here in mixed case and in lower case in HeaderMustBePaddedBase64OfUtf8;
    // both forms are found.
    request.headers.add("X-Export-Path", text::base64_encode(header_path));
    return save_export_file(request);
  }

  fs::path dir_;
  ScriptedDialogs dialogs_;
};

TEST(ValidateExportPath, RefusesEachBadShapeWithItsText) {
  // Each case stops at the first check it fails. For example "/tmp/.png" and "/tmp/.." have no
  // extension in the std::filesystem sense, while "/tmp/board." has the extension "." and so
  // reaches the format check. "\\/x.png" counts as UNC because the two leading characters are both
  // separators.
  const std::pair<std::string, std::string> cases[] = {
      {"   ", "Export path cannot be empty"},
      {std::string("/a\0b.png", 8), "Invalid export path: null bytes not allowed"},
      {"//server/share/b.png", "Invalid export path: UNC paths not allowed"},
      {"\\\\server\\b.png", "Invalid export path: UNC paths not allowed"},
      {"\\/x.png", "Invalid export path: UNC paths not allowed"},
      {"board.png", "Invalid export path: must be absolute"},
      {"C:a.png", "Invalid export path: must be absolute"},
      {"/tmp/board", "Invalid export path: missing file extension"},
      {"/tmp/.png", "Invalid export path: missing file extension"},
      {"/", "Invalid export path: missing file extension"},
      {"/tmp/..", "Invalid export path: missing file extension"},
      {"/tmp/board.", "Invalid export path: . is not an export format"},
      {"/tmp/board.gif", "Invalid export path: .gif is not an export format"},
  };
  for (const auto& [path, error] : cases) {
    const auto got = validate_export_path(path);
    ASSERT_FALSE(got.has_value()) << path;
    EXPECT_EQ(got.error(), error) << path;
  }
  // The extension comparison ignores case, but the path comes back exactly as given.
  EXPECT_EQ(*validate_export_path("/tmp/board.PNG"), "/tmp/board.PNG");
  // Only the blank test trims; the later checks see the text as given.
  EXPECT_EQ(validate_export_path(" /tmp/board.png").error(), "Invalid export path: must be absolute");
  // "jpeg" is accepted alongside the other export formats.
  EXPECT_TRUE(validate_export_path("/tmp/b.jpeg").has_value());
}

TEST_F(Export, PickChecksTheExtensionAndFiltersTheDialog) {
  // The extension argument must be a bare, known extension; a leading dot makes it unsupported.
  EXPECT_EQ(pick_now(&dialogs_, "x", "gif").error(), "Unsupported export extension: gif");
  EXPECT_EQ(pick_now(&dialogs_, "x", ".png").error(), "Unsupported export extension: .png");
  // A null Dialogs pointer produces an error rather than being dereferenced.
  EXPECT_EQ(pick_now(nullptr, "x", "png").error(), "The save dialog is not available in this host");

  dialogs_.next = std::optional<std::string>{};
  // A cancel is a successful Result holding nullopt, not an error; the upper-case "PNG" argument
  // is accepted.
  EXPECT_EQ(*pick_now(&dialogs_, "My Board", "PNG"), std::nullopt);  // cancelled
  // A single filter is shown, named with the extension in upper case and listing it in lower case;
  // the default path is the suggested name as given, with no extension appended.
  ASSERT_EQ(dialogs_.last.filters.size(), 1u);
  EXPECT_EQ(dialogs_.last.filters[0].name, "PNG");
  EXPECT_EQ(dialogs_.last.filters[0].extensions, std::vector<std::string>{"png"});
  EXPECT_EQ(dialogs_.last.default_path, "My Board");

  dialogs_.next = fail("no such place");
  // A failure from the dialog itself is passed on under the "Could not resolve the chosen path: "
  // prefix.
  EXPECT_EQ(pick_now(&dialogs_, "x", "png").error(), "Could not resolve the chosen path: no such place");
  // The chosen path goes through validate_export_path, so a dialog answer with a non-export
  // extension is refused.
  EXPECT_EQ(pick((dir_ / "board.txt").string()).error(), "Invalid export path: .txt is not an export format");
  // Another export format than the one asked for is fine.
  EXPECT_EQ(*pick((dir_ / "board.pdf").string()), (dir_ / "board.pdf").string());
}

TEST_F(Export, EachGrantAllowsExactlyOneSave) {
  const std::string target = (dir_ / "one.png").string();
  ASSERT_TRUE(pick(target));
  // Grants behave like a set of paths rather than a count, so the second grant for the same path
  // adds nothing and one save uses it up.
  ASSERT_TRUE(pick(target));  // granted twice: still one grant
  // A path below the granted one does not match; the grant covers that exact file only.
  EXPECT_EQ(save(target + "/nope.png", "x").error(),
            "Export path was not issued by the save dialog; re-open the export dialog");
  ASSERT_TRUE(save(target, "PNGDATA")) << "first save";
  EXPECT_EQ(read(target), "PNGDATA");
  EXPECT_EQ(save(target, "again").error(), "Export path was not issued by the save dialog; re-open the export dialog");

  // Repeated separators and "." segments name the same granted path.
  const std::string other = (dir_ / "two.jpg").string();
  ASSERT_TRUE(pick(other));
  // The requested path is compared after its "//" and "." segments are collapsed, so it matches
  // the grant for two.jpg; an empty body writes a zero-length file.
  ASSERT_TRUE(save(dir_.string() + "//./two.jpg", ""));
  EXPECT_EQ(fs::file_size(other), 0u);

  // A JSON body uses up the grant.
  const std::string third = (dir_ / "three.pdf").string();
  ASSERT_TRUE(pick(third));
  // The body kind is checked after the grant is taken, as the next line shows by finding the grant
  // gone.
  EXPECT_EQ(save(third, "", false).error(), "save_export_file expects a raw body");
  EXPECT_EQ(save(third, "x").error(), "Export path was not issued by the save dialog; re-open the export dialog");
}

TEST_F(Export, HeaderMustBePaddedBase64OfUtf8) {
  auto with_header = [](std::string value) {
    dispatch::Request request;
    request.name = "save_export_file";
    request.body = dispatch::RawBytes{"x"};
    // A lower-case header name, unlike the mixed-case one used by the fixture's save.
    request.headers.add("x-export-path", std::move(value));
    return save_export_file(request);
  };
  dispatch::Request bare;
  bare.body = dispatch::RawBytes{"x"};
  // A request with neither name nor header still fails on the header check.
  EXPECT_EQ(save_export_file(bare).error(), "Missing x-export-path header");
  // A value with bytes outside ASCII after the base64 text is reported as missing rather than as
  // bad base64.
  EXPECT_EQ(with_header("L3QvYS5wbmc\xC3\xA4").error(), "Missing x-export-path header");
  // Unpadded base64 is refused, so the page must send the "=" padding.
  EXPECT_EQ(with_header("L3QvYS5wbmc").error(), "x-export-path is not valid base64");  // padding left out
  // The decoded bytes must be valid UTF-8; a 0xff byte never is.
  EXPECT_EQ(with_header(text::base64_encode("/t/\xff.png")).error(), "Export path is not UTF-8");
  // After decoding, the path goes through the same checks as validate_export_path.
  EXPECT_EQ(with_header(text::base64_encode("rel.png")).error(), "Invalid export path: must be absolute");
}

// A failed write must not destroy what was there: the bytes go to a
// temporary file beside the target, which is renamed over it only when whole.
TEST_F(Export, FailedWriteLeavesTheTargetAndUsesTheGrant) {
  const fs::path target = dir_ / "keep.png";
  // A non-empty directory at the target makes the final rename fail after the temporary file has
  // been written.
  fs::create_directories(target);  // a folder in the way: the rename fails
  std::ofstream(target / "inside.txt") << "precious";
  ASSERT_TRUE(pick(target.string()));
  const auto outcome = save(target.string(), "new bytes");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("Failed to write export: ")) << outcome.error();
  EXPECT_EQ(read(target / "inside.txt"), "precious");
  // dir_ holds only the keep.png folder afterwards, so the temporary file was removed after the
  // failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
  // The failed save still used up the grant.
  EXPECT_EQ(save(target.string(), "x").error(),
            "Export path was not issued by the save dialog; re-open the export dialog");

  const fs::path gone = dir_ / "missing" / "b.png";
  ASSERT_TRUE(pick(gone.string()));
  // A missing parent folder is not created; the write fails.
  EXPECT_TRUE(save(gone.string(), "x").error().starts_with("Failed to write export: "));

  const fs::path existing = dir_ / "old.png";
  std::ofstream(existing) << "old";
  ASSERT_TRUE(pick(existing.string()));
  // An existing file is replaced by the new contents.
  ASSERT_TRUE(save(existing.string(), "new"));
  EXPECT_EQ(read(existing), "new");
}

// The test host's stand-in dialog: a plain suggested name lands in its folder
// and is granted like a real choice; anything that could leave the folder is refused.
TEST_F(Export, FolderDialogAnswersInsideItsFolderOnly) {
  auto folder = platform::stand_ins::folder_dialogs({.save_into = dir_});
  const auto chosen = pick_now(folder.get(), "My Board.png", "png");
  ASSERT_TRUE(chosen) << chosen.error();
  // The suggested name is joined to the folder; the result is an optional inside a Result, hence
  // the double dereference.
  EXPECT_EQ(**chosen, (dir_ / "My Board.png").string());
  ASSERT_TRUE(save(**chosen, "PNG"));
  EXPECT_EQ(read(dir_ / "My Board.png"), "PNG");

  // These names are refused: empty, dot, dot-dot, ones containing a separator, and one with an
  // embedded NUL.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../up.png", "a/b.png", std::string("a\0.png", 6)}) {
    const auto refused = pick_now(folder.get(), name, "png");
    ASSERT_FALSE(refused) << name;
    // A refusal reaches the caller through the same prefix as any other dialog failure.
    EXPECT_EQ(refused.error(), "Could not resolve the chosen path: the test host's export folder takes a plain file name");
  }
}

// Save dialogs that stay open until the test answers them all at once.
class OpenDialogs : public platform::Dialogs {
 public:
  void open(platform::OpenDialogOptions, platform::Answer<std::optional<std::vector<std::string>>> answer) override {
    answer(std::optional<std::vector<std::string>>{});
  }
  void save(platform::SaveDialogOptions options, platform::Answer<std::optional<std::string>> answer) override {
    std::lock_guard lock(mutex_);
    // Stores the suggested name together with the answer without calling it, which leaves the
    // dialog open until choose_in runs.
    waiting_.emplace_back(options.default_path.value_or(""), std::move(answer));
    shown_.notify_all();
  }
  // Generous guard so a broken build fails instead of hanging; not a speed check.
  bool wait_until_shown(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups; the call returns false if fewer than count dialogs
    // appear within 60 seconds.
    return shown_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_.size() >= count; });
  }
  void choose_in(const fs::path& folder) {
    std::vector<std::pair<std::string, platform::Answer<std::optional<std::string>>>> waiting;
    {
      std::lock_guard lock(mutex_);
      // The pending answers are swapped out under the lock and called after it is released.
      // Otherwise an answer that called save again would block on the non-recursive mutex_.
      waiting.swap(waiting_);
    }
    // Each dialog answers with folder/suggested-name, so pick i resolves to board-i.png.
    for (auto& [name, answer] : waiting) answer(std::optional<std::string>((folder / name).string()));
  }

 private:
  std::mutex mutex_;
  std::condition_variable shown_;
  std::vector<std::pair<std::string, platform::Answer<std::optional<std::string>>>> waiting_;
};

// Turns a Responder callback into a future the test can wait on.
struct Answered {
  std::promise<dispatch::Outcome> promise;
  std::future<dispatch::Outcome> future = promise.get_future();
  dispatch::Responder responder() {
    // The callback keeps a raw this pointer, so an Answered must not move or die before its
    // command replies; this is why picks stores unique_ptrs.
    return [this](dispatch::Outcome o) { promise.set_value(std::move(o)); };
  }
  // Returns false after 60 seconds instead of hanging.
  bool arrives() { return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready; }
};

// While the user keeps save dialogs open, other commands still run: more
// dialogs are open than the runtime has workers, and a command answered from
// a worker and one from the blocking pool both complete before any dialog
// closes.
TEST_F(Export, OpenSaveDialogsDoNotStallOtherCommands) {
  auto dialogs = std::make_shared<OpenDialogs>();
  dispatch::CommandTable table;
  // The shared_ptr is handed to register_export_commands.
  register_export_commands(table, dialogs);
  table.add(dispatch::task_command("ping", [](const dispatch::Request&) -> boost::asio::awaitable<dispatch::Outcome> {
    co_return dispatch::Reply(json::Value("pong"));
  }));
  dispatch::Dispatcher dispatcher(table);

  // Two more open dialogs than there are workers, so if each pending dialog kept a worker busy,
  // ping would never be served.
  const std::size_t open = runtime::worker_count() + 2;
  std::vector<std::unique_ptr<Answered>> picks;
  for (std::size_t i = 0; i < open; ++i) {
    dispatch::Request request;
    request.name = "pick_export_path";
    request.body = json::Value(json::Object{{"defaultName", "board-" + std::to_string(i) + ".png"}, {"extension", "png"}});
    picks.push_back(std::make_unique<Answered>());
    dispatcher.dispatch_or_reject(std::move(request), picks.back()->responder());
  }
  // All dialogs must be showing before the other commands are sent; otherwise the test would not
  // show that they run while dialogs are open.
  ASSERT_TRUE(dialogs->wait_until_shown(open));

  Answered ping;
  dispatch::Request ping_request;
  ping_request.name = "ping";
  ping_request.body = json::Value(json::Object{});
  dispatcher.dispatch_or_reject(std::move(ping_request), ping.responder());
  Answered blocking;
  dispatch::Request save_request;
  save_request.name = "save_export_file";
  save_request.body = dispatch::RawBytes{"x"};
  // With no path header, save_export_file fails at once, which proves it ran while every dialog
  // was still open.
  dispatcher.dispatch_or_reject(std::move(save_request), blocking.responder());
  ASSERT_TRUE(ping.arrives());
  ASSERT_TRUE(blocking.arrives());
  EXPECT_EQ(std::get<json::Value>(*ping.future.get()), json::Value("pong"));
  EXPECT_EQ(blocking.future.get().error(), "Missing x-export-path header");
  // A zero-length wait checks that no pick has answered before choose_in.
  for (auto& pick : picks) EXPECT_EQ(pick->future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  dialogs->choose_in(dir_);
  for (std::size_t i = 0; i < open; ++i) {
    ASSERT_TRUE(picks[i]->arrives());
    auto outcome = picks[i]->future.get();
    ASSERT_TRUE(outcome) << outcome.error();
    // Each pick answers with its path as a JSON string.
    EXPECT_EQ(std::get<json::Value>(*outcome), json::Value((dir_ / ("board-" + std::to_string(i) + ".png")).string()));
  }
}

}  // namespace
}  // namespace plixta::export_
