#pragma once
// Remembers where the main window was and how big, and puts it back there at
// the next start. A record of the window's bounds and maximized state follows
// the window while it moves and resizes; it is written to "window-state.json"
// when the window is asked to close and again at exit, and read once at
// start-up by `place_main_window`.
//
// Window bounds are the outer position with the inner (client) size; monitors
// are their full rectangles, not their work areas.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host.hpp"
#include "util/result.hpp"

namespace plixta::window_state {

inline constexpr std::string_view kFileName = "window-state.json";
inline constexpr std::string_view kMainLabel = "main";

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// The content of window-state.json.
struct SavedWindow {
  std::optional<Rect> bounds;
  bool maximized = false;
  bool operator==(const SavedWindow&) const = default;
};

// Put the window at the saved bounds, then maximize it if it was maximized.
struct Restore {
  Rect bounds;
  bool then_maximize = false;
  bool operator==(const Restore&) const = default;
};

// Maximize; `on` is the monitor used for centring, `normal` the bounds set
// before maximizing so that un-maximizing gives a sensible window.
struct Maximize {
  std::optional<Rect> on;
  std::optional<Rect> normal;
  bool operator==(const Maximize&) const = default;
};

using WindowPlacement = std::variant<Restore, Maximize>;

// The file format: two-space indented, keys "bounds" (object or null) and
// "maximized", no final line break.
std::string serialize(const SavedWindow& saved);
// Reads the file format; an array of the fields in order stands for an object.
Result<SavedWindow> parse(std::string_view text);

// The placement decision: a pure function of the saved state and the monitor
// layout (monitors in the order the platform reports them).
WindowPlacement decide_placement(const std::optional<SavedWindow>& saved,
                                 const std::vector<Rect>& monitors,
                                 const std::optional<Rect>& primary);

// A rectangle centred in `reference`, at most nine tenths of it along each axis.
Rect centred_within(const Rect& reference, std::uint32_t width, std::uint32_t height);

// Structured renderings for the placement log line.
std::string describe(const Rect& rect);
std::string describe(const SavedWindow& saved);
std::string describe(const WindowPlacement& placement);

// The live record of the main window; one per process. Once frozen (after the
// close-time save) nothing changes it any more.
class TrackedWindowState {
 public:
  struct Snapshot {
    std::optional<Rect> bounds;
    bool maximized = false;
    bool frozen = false;
  };
  Snapshot snapshot() const;
  void record_bounds(const Rect& bounds);  // no-op when frozen
  void record_maximized(bool maximized);   // no-op when frozen
  void freeze();

 private:
  friend void track_window_state(platform::WindowEvent, platform::Window&, TrackedWindowState&);
  mutable std::mutex mutex_;
  std::optional<Rect> bounds_;
  bool maximized_ = false;
  bool frozen_ = false;
};

// The process-wide record: created empty on first use.
TrackedWindowState& tracked_window_state();

// What a window may offer beyond platform::Window; a window that does not
// offer it counts as never minimized.
class MinimizeState {
 public:
  virtual ~MinimizeState() = default;
  virtual bool is_minimized() const = 0;
  virtual void unminimize() = 0;
};

// "$XDG_DATA_HOME/com.plixta.desktop/window-state.json" (else under
// ~/.local/share), creating the folder when missing; nothing when the folder
// cannot be determined or created.
std::optional<std::filesystem::path> window_state_path();

// Sets the outer position, the size, the position again, then records the
// bounds (unless frozen).
void apply_window_bounds(platform::Window& window, const Rect& bounds, TrackedWindowState& state);
void maximize_main_window(platform::Window& window, TrackedWindowState& state);

// The setup step's placement: reads the file, decides, applies, shows. `main`
// is the window labelled "main"; pass every window of the application so that
// without a "main" they are all shown.
void place_main_window(const std::vector<platform::Window*>& windows, TrackedWindowState& state);
inline void place_main_window(platform::Window& window, TrackedWindowState& state) {
  place_main_window(std::vector<platform::Window*>{&window}, state);
}

// The window-event handler: follows resized and moved, and on a close
// request completes, saves and freezes the record. Other windows and the exit
// event are ignored (the exit handling calls `save_window_state`).
void track_window_state(platform::WindowEvent event, platform::Window& window, TrackedWindowState& state);

// Writes the record to window_state_path() with an atomic write; failures are
// logged and swallowed.
void save_window_state(const TrackedWindowState& state);
// The same, to an explicit path (tests).
Status save_window_state_to(const TrackedWindowState& state, const std::filesystem::path& path);

}  // namespace plixta::window_state
