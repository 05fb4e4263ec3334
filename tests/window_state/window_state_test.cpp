/*
 * Tests the saved main-window state in three layers: decide_placement, which turns saved bounds,
 * the monitor list and the primary monitor into either a restore of the saved bounds or a maximize
 * with optional centred normal bounds; the JSON text written by serialize and read by parse; and
 * place_main_window, track_window_state and save_window_state driven against FakeWindow. The disk
 * tests point XDG_DATA_HOME at a per-test temporary folder, so the state file is written there.
 * FakeWindow logs its state-changing calls, so tests check both the order of calls and the
 * resulting bounds.
 */
#include "window_state/window_state.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plixta::window_state {
namespace {

// ---- the placement decision ---------------------------------------------------

const Rect kPrimary{0, 0, 1920, 1080};
// Lies directly right of kPrimary, from x 1920, for the multi-monitor cases.
const Rect kRight{1920, 0, 2560, 1440};

// One decision case; results are compared through describe, so expected and actual are checked as
// text whichever placement kind they hold.
struct PlacementCase {
  const char* name;
  std::optional<SavedWindow> saved;
  std::vector<Rect> monitors;
  std::optional<Rect> primary;
  WindowPlacement expected;
};

// A saved window is restored only if it is at least 400 by 300 and overlaps a monitor by at least
// 100 pixels across and 50 down: at x 1820 on the 1920-wide primary the overlap is 100 and it
// restores, at 1821 it is 99. A large enough window that fails the overlap maximizes with normal
// bounds centred on the reference, e.g. 800 x 600 on 1920 x 1080 gives ((1920-800)/2,
// (1080-600)/2) = (560, 240); a too-small or absent one gets no normal bounds.
TEST(DecidePlacement, MonitorLayouts) {
  // Sizes above nine tenths of the reference are capped: 3000 x 2000 on 1920 x 1080 becomes 1728 x
  // 972, centred at (96, 54). Centring drops a half pixel: (1079-800)/2 gives y 139. Without a
  // primary the first listed monitor is the reference, so 800 x 600 centres at 1920 + (2560-800)/2
  // = 2800 and (1440-600)/2 = 420. The last case puts a 4000000000 width at x 2147483000, whose
  // sum does not fit 32 bits.
  const std::vector<PlacementCase> cases = {
      {"no saved state maximizes over the primary", std::nullopt, {kPrimary, kRight}, kPrimary,
       Maximize{kPrimary, std::nullopt}},
      {"saved state without bounds", SavedWindow{std::nullopt, true}, {kPrimary}, kPrimary,
       Maximize{kPrimary, std::nullopt}},
      {"too narrow", SavedWindow{Rect{10, 10, 399, 800}, false}, {kPrimary}, kPrimary,
       Maximize{kPrimary, std::nullopt}},
      {"too short", SavedWindow{Rect{10, 10, 800, 299}, false}, {kPrimary}, kPrimary,
       Maximize{kPrimary, std::nullopt}},
      {"smallest size that passes", SavedWindow{Rect{10, 10, 400, 300}, false}, {kPrimary}, kPrimary,
       Restore{Rect{10, 10, 400, 300}, false}},
      {"maximized restore keeps the bounds and maximizes", SavedWindow{Rect{100, 80, 1200, 800}, true},
       {kPrimary}, kPrimary, Restore{Rect{100, 80, 1200, 800}, true}},
      {"overlap of exactly 100 x 50 restores", SavedWindow{Rect{1820, 1030, 800, 600}, false}, {kPrimary},
       kPrimary, Restore{Rect{1820, 1030, 800, 600}, false}},
      {"overlap of 99 horizontally does not", SavedWindow{Rect{1821, 100, 800, 600}, false}, {kPrimary},
       kPrimary, Maximize{kPrimary, Rect{560, 240, 800, 600}}},
      {"overlap of 49 vertically does not", SavedWindow{Rect{100, 1031, 800, 600}, false}, {kPrimary},
       kPrimary, Maximize{kPrimary, Rect{560, 240, 800, 600}}},
      {"left of the monitor (negative overlap)", SavedWindow{Rect{-5000, 0, 800, 600}, false}, {kPrimary},
       kPrimary, Maximize{kPrimary, Rect{560, 240, 800, 600}}},
      {"restored on a second monitor that is not primary", SavedWindow{Rect{2200, 100, 1000, 700}, false},
       {kPrimary, kRight}, kPrimary, Restore{Rect{2200, 100, 1000, 700}, false}},
      {"off-screen larger than the reference is capped at nine tenths",
       SavedWindow{Rect{9000, 9000, 3000, 2000}, false}, {kPrimary}, kPrimary,
       Maximize{kPrimary, Rect{96, 54, 1728, 972}}},
      {"nine tenths rounds down, an odd leftover drops a pixel", SavedWindow{Rect{9000, 0, 5000, 800}, false},
       {Rect{0, 0, 1919, 1079}}, std::nullopt, Maximize{Rect{0, 0, 1919, 1079}, Rect{100, 139, 1719, 800}}},
      {"no primary: the first monitor is the reference", SavedWindow{Rect{9000, 0, 800, 600}, false},
       {kRight, kPrimary}, std::nullopt, Maximize{kRight, Rect{2800, 420, 800, 600}}},
      {"off-screen without any monitor", SavedWindow{Rect{0, 0, 800, 600}, false}, {}, std::nullopt,
       Maximize{std::nullopt, std::nullopt}},
      {"no monitor information at all", std::nullopt, {}, std::nullopt, Maximize{std::nullopt, std::nullopt}},
      {"bounds far right do not overflow", SavedWindow{Rect{2147483000, 0, 4000000000u, 600}, false},
       {kPrimary}, kPrimary, Maximize{kPrimary, Rect{96, 240, 1728, 600}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(decide_placement(c.saved, c.monitors, c.primary)), describe(c.expected)) << c.name;
  }
}

// x 2147483000 plus half of the 3000 spare pixels is 2147484500, past the largest 32-bit int
// 2147483647, so the position is clamped to that value instead of wrapping.
TEST(DecidePlacement, CentringClampsToTheLargestCoordinate) {
  const Rect far{2147483000, 2147483000, 4000, 4000};
  Rect r = centred_within(far, 1000, 1000);
  EXPECT_EQ(r.x, 2147483647);
  EXPECT_EQ(r.y, 2147483647);
  EXPECT_EQ(r.width, 1000u);
}

// ---- the file format ------------------------------------------------------------

TEST(WindowStateFile, WritesTwoSpaceIndentedWithoutFinalNewline) {
  // Field order is fixed, bounds before maximized and x, y, width, height inside bounds; absent
  // bounds are written as null.
  EXPECT_EQ(serialize(SavedWindow{Rect{-10, 20, 1280, 720}, true}),
            "{\n  \"bounds\": {\n    \"x\": -10,\n    \"y\": 20,\n    \"width\": 1280,\n    \"height\": 720\n  },\n"
            "  \"maximized\": true\n}");
  EXPECT_EQ(serialize(SavedWindow{std::nullopt, false}), "{\n  \"bounds\": null,\n  \"maximized\": false\n}");
}

TEST(WindowStateFile, ReadsWhatItWrites) {
  // The extremes of each field's type, the smallest and largest 32-bit int, the largest unsigned
  // 32-bit width and a zero height, must survive a round trip; the second value checks null
  // bounds.
  for (const SavedWindow& s : {SavedWindow{Rect{-2147483647 - 1, 2147483647, 4294967295u, 0}, false},
                               SavedWindow{std::nullopt, true}}) {
    auto back = parse(serialize(s));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, s);
  }
}

TEST(WindowStateFile, LenientAndStrictReading) {
  struct Case {
    const char* text;
    std::optional<SavedWindow> expected;  // nothing: must fail
    // The default empty part matches any error text, since find of an empty string returns 0.
    const char* error_part = "";
  };
  // Reading is lenient about unknown fields, trailing whitespace and the array form of both the
  // whole state and the bounds, but strict about missing or duplicate fields, types, the i32 range
  // of x and y, the u32 range of width and height, and any text after the value.
  const std::vector<Case> cases = {
      {R"({"maximized": true})", SavedWindow{std::nullopt, true}},
      {R"({"bounds": null, "maximized": false})", SavedWindow{std::nullopt, false}},
      {R"({"bounds": {"x":1,"y":2,"width":500,"height":400,"extra":1}, "maximized": false, "other": [1]})",
       SavedWindow{Rect{1, 2, 500, 400}, false}},
      {R"([[1, 2, 500, 400], true])", SavedWindow{Rect{1, 2, 500, 400}, true}},
      {R"({"bounds": [1, 2, 500, 400], "maximized": true}  )", SavedWindow{Rect{1, 2, 500, 400}, true}},
      {R"({"bounds": null})", std::nullopt, "missing field `maximized`"},
      {R"({"bounds": {"x":1,"width":500,"height":400}, "maximized": false})", std::nullopt,
       "missing field `y`"},
      {R"({"bounds": {"x":1,"y":2,"width":-500,"height":400}, "maximized": false})", std::nullopt, "u32"},
      {R"({"bounds": {"x":2147483648,"y":2,"width":500,"height":400}, "maximized": false})", std::nullopt,
       "i32"},
      {R"({"bounds": {"x":1,"y":2,"width":4294967296,"height":400}, "maximized": false})", std::nullopt, "u32"},
      {R"({"bounds": {"x":1.5,"y":2,"width":500,"height":400}, "maximized": false})", std::nullopt,
       "invalid type"},
      {R"({"bounds": null, "bounds": null, "maximized": false})", std::nullopt, "duplicate field `bounds`"},
      {R"({"maximized": "yes"})", std::nullopt, "invalid type"},
      {R"({"maximized": false} x)", std::nullopt, ""},
      {R"("maximized")", std::nullopt, "invalid type"},
      {R"([null])", std::nullopt, "invalid length"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto got = parse(c.text);
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_NE(got.error().find(c.error_part), std::string::npos) << c.text << ": " << got.error();
    }
  }
}

// ---- placement, tracking and saving against a fake window ---------------------

class FakeWindow : public platform::Window, public MinimizeState {
 public:
  // Only a window labelled main is placed and tracked; tests change the label to check other
  // windows.
  std::string label_ = "main";
  std::vector<platform::MonitorInfo> monitors_;
  platform::WindowBounds bounds_{0, 0, 1440, 900};
  bool maximized_ = false;
  bool minimized_ = false;
  bool shown_ = false;
  // State-changing calls in order; focus and set_always_on_top are not logged. Copying a
  // FakeWindow copies this log too.
  std::vector<std::string> calls;

  std::string label() const override { return label_; }
  std::vector<platform::MonitorInfo> monitors() const override { return monitors_; }
  std::optional<platform::WindowBounds> bounds() const override { return bounds_; }
  bool is_maximized() const override { return maximized_; }
  void set_bounds(const platform::WindowBounds& b) override {
    bounds_ = b;
    calls.push_back("set_bounds");
  }
  void maximize() override {
    maximized_ = true;
    calls.push_back("maximize");
  }
  void center() override { calls.push_back("center"); }
  void show() override {
    shown_ = true;
    calls.push_back("show");
  }
  void focus() override {}
  void set_always_on_top(bool) override {}
  bool is_minimized() const override { return minimized_; }
  void unminimize() override {
    minimized_ = false;
    calls.push_back("unminimize");
  }
};

class WindowStateOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("plixta-window-state-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // The previous XDG_DATA_HOME is kept so TearDown can put it back, or unset the variable if it
    // had no value.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) old_ = old;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    // The single monitor the disk tests use, 1920 x 1080 at the origin, which the nine-tenths
    // comment below relies on.
    window_.monitors_ = {{0, 0, 1920, 1080, 1.0, true}};
  }
  void TearDown() override {
    if (old_) ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root_);
  }
  // The path the code under test is expected to write under XDG_DATA_HOME.
  std::filesystem::path file() const { return root_ / "com.plixta.desktop" / "window-state.json"; }
  void write_file(const std::string& text) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path root_;
  std::optional<std::string> old_;
  FakeWindow window_;
  TrackedWindowState state_;
};

TEST_F(WindowStateOnDisk, MissingOrBadFileOpensMaximizedWithCentredNormalBounds) {
  // No file, broken JSON, a missing field and a too-narrow width must all give the same fallback.
  for (const char* content : {static_cast<const char*>(nullptr), "{not json", R"({"bounds":null})",
                              R"({"bounds":{"x":0,"y":0,"width":399,"height":800},"maximized":false})"}) {
    std::filesystem::remove(file());
    if (content != nullptr) write_file(content);
    // Copying window_ gives each pass a fresh call log and the default 1440 x 900 bounds.
    FakeWindow window = window_;
    TrackedWindowState state;
    place_main_window(window, state);
    // The configured size (1440 x 900) is below nine tenths of 1920 x 1080.
    EXPECT_EQ(window.bounds_.x, 240) << (content ? content : "missing");
    EXPECT_EQ(window.bounds_.y, 90);
    EXPECT_EQ(window.bounds_.width, 1440);
    EXPECT_EQ(window.bounds_.height, 900);
    // The normal bounds are set before maximizing, and the window is shown only last.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"set_bounds", "maximize", "show"}));
    auto snap = state.snapshot();
    EXPECT_EQ(snap.bounds, (Rect{240, 90, 1440, 900}));
    EXPECT_TRUE(snap.maximized);
  }
}

TEST_F(WindowStateOnDisk, RestoresSavedBoundsAndUnminimizes) {
  write_file(R"({"bounds":{"x":50,"y":60,"width":1000,"height":700},"maximized":false})");
  // A saved normal window that starts minimized must be unminimized before it is shown.
  window_.minimized_ = true;
  place_main_window(window_, state_);
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"set_bounds", "unminimize", "show"}));
  EXPECT_EQ(window_.bounds_.x, 50);
  EXPECT_EQ(window_.bounds_.width, 1000);
  EXPECT_FALSE(window_.maximized_);
  EXPECT_EQ(state_.snapshot().bounds, (Rect{50, 60, 1000, 700}));
}

TEST_F(WindowStateOnDisk, WithoutMonitorsTheWindowIsOnlyMaximized) {
  window_.monitors_.clear();
  place_main_window(window_, state_);
  // With no monitor to check against, no bounds are set and the tracked state keeps none.
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"maximize", "show"}));
  EXPECT_FALSE(state_.snapshot().bounds.has_value());
}

TEST_F(WindowStateOnDisk, WithoutAMainWindowEveryWindowIsShown) {
  FakeWindow other = window_;
  other.label_ = "other";
  FakeWindow third = other;
  // With no window labelled main, placement is skipped and each window is only shown.
  place_main_window(std::vector<platform::Window*>{&other, &third}, state_);
  EXPECT_TRUE(other.shown_);
  EXPECT_TRUE(third.shown_);
  EXPECT_EQ(other.calls, (std::vector<std::string>{"show"}));
}

TEST_F(WindowStateOnDisk, TracksResizesAndMovesThenFreezesAtClose) {
  using platform::WindowEvent;
  window_.bounds_ = {10, 20, 800, 600};
  track_window_state(WindowEvent::Resized, window_, state_);
  EXPECT_EQ(state_.snapshot().bounds, (Rect{10, 20, 800, 600}));

  window_.bounds_ = {30, 40, 800, 600};  // a plain move
  track_window_state(WindowEvent::Moved, window_, state_);
  EXPECT_EQ(state_.snapshot().bounds, (Rect{30, 40, 800, 600}));

  window_.bounds_ = {35, 45, 900, 600};  // a move that comes with a new size is left to the resize
  track_window_state(WindowEvent::Moved, window_, state_);
  EXPECT_EQ(state_.snapshot().bounds, (Rect{30, 40, 800, 600}));

  window_.maximized_ = true;  // maximized: moves and resizes keep the normal bounds
  window_.bounds_ = {0, 0, 1920, 1080};
  track_window_state(WindowEvent::Moved, window_, state_);
  track_window_state(WindowEvent::Resized, window_, state_);
  EXPECT_EQ(state_.snapshot().bounds, (Rect{30, 40, 800, 600}));
  EXPECT_TRUE(state_.snapshot().maximized);

  window_.maximized_ = false;  // minimized: nothing changes
  window_.minimized_ = true;
  window_.bounds_ = {0, 0, 160, 30};
  track_window_state(WindowEvent::Resized, window_, state_);
  EXPECT_EQ(state_.snapshot().bounds, (Rect{30, 40, 800, 600}));
  // maximized stays true, as recorded while the window was maximized.
  EXPECT_TRUE(state_.snapshot().maximized);

  // Close while minimized keeps the recorded maximized state, saves and freezes.
  track_window_state(WindowEvent::CloseRequested, window_, state_);
  const std::string at_close = read_file();
  EXPECT_EQ(at_close, serialize(SavedWindow{Rect{30, 40, 800, 600}, true}));

  window_.minimized_ = false;
  window_.bounds_ = {1, 1, 500, 400};
  track_window_state(WindowEvent::Resized, window_, state_);
  track_window_state(WindowEvent::Moved, window_, state_);
  save_window_state(state_);  // the exit save
  // The file still holds the close-time state: after CloseRequested tracked changes are ignored
  // and the exit save writes the frozen state.
  EXPECT_EQ(read_file(), at_close);
}

TEST_F(WindowStateOnDisk, CloseRecordsTheMaximizedStateReadFromTheWindow) {
  window_.bounds_ = {10, 20, 800, 600};
  track_window_state(platform::WindowEvent::Resized, window_, state_);
  // The recorded flag says maximized, but the window reports not maximized at close and that value
  // is saved; the test above shows that closing while minimized keeps the recorded flag instead.
  state_.record_maximized(true);
  track_window_state(platform::WindowEvent::CloseRequested, window_, state_);
  EXPECT_EQ(read_file(), serialize(SavedWindow{Rect{10, 20, 800, 600}, false}));
}

TEST_F(WindowStateOnDisk, OtherWindowsAreIgnored) {
  window_.label_ = "other";
  track_window_state(platform::WindowEvent::Resized, window_, state_);
  track_window_state(platform::WindowEvent::CloseRequested, window_, state_);
  // A window not labelled main leaves no bounds tracked and no file written.
  EXPECT_FALSE(state_.snapshot().bounds.has_value());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(WindowStateOnDisk, SavedFileIsReadBackAtTheNextStart) {
  window_.bounds_ = {200, 150, 1024, 768};
  track_window_state(platform::WindowEvent::Resized, window_, state_);
  track_window_state(platform::WindowEvent::CloseRequested, window_, state_);

  FakeWindow next = window_;
  // Clears the call log copied from window_.
  next.calls.clear();
  next.bounds_ = {0, 0, 1440, 900};
  TrackedWindowState fresh;
  place_main_window(next, fresh);
  // The saved bounds are restored without maximize, since the state was saved as not maximized.
  EXPECT_EQ(next.calls, (std::vector<std::string>{"set_bounds", "show"}));
  EXPECT_EQ(next.bounds_.x, 200);
  EXPECT_EQ(next.bounds_.width, 1024);
}

}  // namespace
}  // namespace plixta::window_state
