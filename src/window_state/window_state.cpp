/*
 * Saves and restores the main window's position, size and maximized state in a JSON file under the
 * app data folder. At startup, place_main_window loads and parses the file, collects the monitors,
 * lets decide_placement choose between restoring the saved bounds and maximizing, and applies the
 * result. While the app runs, track_window_state feeds resize and move events into the
 * process-wide TrackedWindowState under its mutex. On a close request it saves a snapshot
 * atomically and freezes the record, so later events cannot change it. The reader accepts the
 * object form and the array form, and words its errors in one fixed style.
 */
#include "window_state/window_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "files/atomic_write.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "textutil/text.hpp"

namespace plixta::window_state {

namespace {

constexpr std::string_view kReadTarget = "app_lib::window_state";
constexpr std::string_view kDesktopTarget = "app_lib::window_state::desktop";
// A larger file is not read, and the window then opens maximized, as it does when the file is
// missing.
constexpr std::uintmax_t kMaxFileBytes = 128u * 1024u * 1024u;

// ---- reading the file format ----------------------------------------------

std::string unexpected_text(const json::Value& v) {
  // Renders the value that was found for messages such as `invalid type: string "x", expected a
  // boolean`.
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return fmt::format("boolean `{}`", *v.if_bool());
    case json::Kind::Int: return fmt::format("integer `{}`", *v.if_int());
    case json::Kind::UInt: return fmt::format("integer `{}`", *v.if_uint());
    case json::Kind::Float: return fmt::format("floating point `{}`", json::format_double(*v.if_float()));
    case json::Kind::String: return fmt::format("string \"{}\"", text::cut_for_message(*v.if_string()));
    case json::Kind::Array: return "sequence";
    case json::Kind::Object: return "map";
  }
  return "value";
}

std::string invalid_type(const json::Value& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected_text(v), expected);
}

// Negative values are compared as int64 and the rest as uint64, so no comparison mixes signed and
// unsigned: -1 fails the minimum for u32, and 5000000000 fails the maximum for i32. Any value of
// kind UInt is refused, whatever its size.
template <class I>
Result<I> read_integer(const json::Value& v, std::string_view expected) {
  if (const auto* i = v.if_int()) {
    if (*i >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
        static_cast<std::uint64_t>(std::max<std::int64_t>(*i, 0)) <=
            static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
      return static_cast<I>(*i);
    }
    return fail(fmt::format("invalid value: integer `{}`, expected {}", *i, expected));
  }
  if (const auto* u = v.if_uint()) {
    return fail(fmt::format("invalid value: integer `{}`, expected {}", *u, expected));
  }
  return fail(invalid_type(v, expected));
}

// The members of a struct read from an object (duplicates refused, unknown
// keys skipped) or from an array holding the fields in order.
Result<std::vector<const json::Value*>> struct_fields(const json::Value& v,
                                                      const std::vector<std::string_view>& names,
                                                      std::string_view struct_name) {
  // Fields absent from the input stay null; each caller decides which fields are required.
  std::vector<const json::Value*> fields(names.size(), nullptr);
  if (const json::Array* a = v.if_array()) {
    // A shorter array is allowed here and leaves the trailing fields null: [1,2] for Rect fills
    // only x and y, and read_rect then reports the length.
    if (a->size() > names.size()) {
      return fail(fmt::format("invalid length {}, expected fewer elements in array", a->size()));
    }
    for (std::size_t i = 0; i < a->size(); ++i) fields[i] = &(*a)[i];
    return fields;
  }
  const json::Object* o = v.if_object();
  if (o == nullptr) return fail(invalid_type(v, fmt::format("struct {}", struct_name)));
  for (const json::Member& m : *o) {
    // Keys are matched by exact name, and unknown keys are skipped.
    auto it = std::find(names.begin(), names.end(), m.first);
    if (it == names.end()) continue;
    auto index = static_cast<std::size_t>(it - names.begin());
    if (fields[index] != nullptr) return fail(fmt::format("duplicate field `{}`", m.first));
    fields[index] = &m.second;
  }
  return fields;
}

Result<Rect> read_rect(const json::Value& v) {
  static const std::vector<std::string_view> names{"x", "y", "width", "height"};
  PLIXTA_TRY(auto fields, struct_fields(v, names, "Rect"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The array [1,2,3] stops at i = 3 and gives "invalid length 3, expected struct Rect with 4
    // elements".
    if (fields[i] != nullptr) continue;
    if (v.is_array()) {
      return fail(fmt::format("invalid length {}, expected struct Rect with 4 elements", i));
    }
    return fail(fmt::format("missing field `{}`", names[i]));
  }
  Rect r;
  PLIXTA_TRY(r.x, read_integer<std::int32_t>(*fields[0], "i32"));
  PLIXTA_TRY(r.y, read_integer<std::int32_t>(*fields[1], "i32"));
  PLIXTA_TRY(r.width, read_integer<std::uint32_t>(*fields[2], "u32"));
  PLIXTA_TRY(r.height, read_integer<std::uint32_t>(*fields[3], "u32"));
  return r;
}

Result<SavedWindow> read_saved(const json::Value& v) {
  static const std::vector<std::string_view> names{"bounds", "maximized"};
  PLIXTA_TRY(auto fields, struct_fields(v, names, "SavedWindow"));
  SavedWindow saved;
  // Absent or null bounds both mean no saved bounds, while maximized is required.
  if (fields[0] != nullptr && !fields[0]->is_null()) {
    PLIXTA_TRY(saved.bounds, read_rect(*fields[0]));
  }
  if (fields[1] == nullptr) {
    if (v.is_array()) {
      return fail(fmt::format("invalid length {}, expected struct SavedWindow with 2 elements",
                              v.if_array()->size()));
    }
    return fail("missing field `maximized`");
  }
  const bool* maximized = fields[1]->if_bool();
  if (maximized == nullptr) return fail(invalid_type(*fields[1], "a boolean"));
  saved.maximized = *maximized;
  return saved;
}

// ---- placement arithmetic -------------------------------------------------

std::uint32_t nine_tenths(std::uint32_t length) { return length / 10 * 9; }

// Length of the stretch that two intervals share; the result is negative when they lie apart.
std::int64_t overlap(std::int64_t a_start, std::int64_t a_len, std::int64_t b_start, std::int64_t b_len) {
  return std::min(a_start + a_len, b_start + b_len) - std::max(a_start, b_start);
}

// A window counts as shown on a monitor only when it shares at least 100 px horizontally and 50 px
// vertically with it.
bool overlaps_enough(const Rect& window, const Rect& monitor) {
  return overlap(window.x, window.width, monitor.x, monitor.width) >= 100 &&
         overlap(window.y, window.height, monitor.y, monitor.height) >= 50;
}

// Only the upper end is clamped: the callers add a non-negative offset to an int32, so the sum
// cannot fall below the int32 minimum.
std::int32_t clamp_to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

template <class T, class F>
std::string describe_optional(const std::optional<T>& value, F&& render) {
  return value ? fmt::format("Some({})", render(*value)) : std::string("None");
}

std::string describe_rect_opt(const std::optional<Rect>& r) {
  return describe_optional(r, [](const Rect& x) { return describe(x); });
}

// ---- reading the file from disk -------------------------------------------

std::optional<SavedWindow> load_saved() {
  // A missing path, a failed size query, an oversized file or an open or read error each give
  // nullopt silently; only a parse failure is logged.
  auto path = window_state_path();
  if (!path) return std::nullopt;
  std::error_code ec;
  auto size = std::filesystem::file_size(*path, ec);
  if (ec || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto saved = parse(text.str());
  if (!saved) {
    log::warn(kReadTarget, "{} did not parse, opening maximized: {}", kFileName, saved.error());
    return std::nullopt;
  }
  return *saved;
}

// A negative monitor size becomes 0.
Rect to_rect(const platform::MonitorInfo& m) {
  return Rect{m.x, m.y, static_cast<std::uint32_t>(std::max(m.width, 0)),
              static_cast<std::uint32_t>(std::max(m.height, 0))};
}

bool is_minimized(const platform::Window& window) {
  // Windows without the MinimizeState interface count as not minimized.
  const auto* m = dynamic_cast<const MinimizeState*>(&window);
  return m != nullptr && m->is_minimized();
}

// A missing or negative size makes the bounds unknown.
std::optional<Rect> current_bounds(const platform::Window& window) {
  auto b = window.bounds();
  if (!b || b->width < 0 || b->height < 0) return std::nullopt;
  return Rect{b->x, b->y, static_cast<std::uint32_t>(b->width), static_cast<std::uint32_t>(b->height)};
}

}  // namespace

// ---- file format ------------------------------------------------------------

std::string serialize(const SavedWindow& saved) {
  json::Value bounds;
  if (saved.bounds) {
    const Rect& r = *saved.bounds;
    bounds = json::Object{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
  }
  return json::write_pretty(json::Object{{"bounds", std::move(bounds)}, {"maximized", saved.maximized}});
}

Result<SavedWindow> parse(std::string_view text) {
  PLIXTA_TRY(auto value, json::parse(text));
  return read_saved(value);
}

// ---- placement ----------------------------------------------------------------

Rect centred_within(const Rect& reference, std::uint32_t width, std::uint32_t height) {
  // Reference 1920x1080 with a request of 2000x1000 gives width min(1728, 2000) = 1728 and height
  // min(972, 1000) = 972, placed at reference.x + 96 and reference.y + 54.
  Rect r;
  r.width = std::min(nine_tenths(reference.width), width);
  r.height = std::min(nine_tenths(reference.height), height);
  r.x = clamp_to_i32(std::int64_t{reference.x} + (std::int64_t{reference.width} - r.width) / 2);
  r.y = clamp_to_i32(std::int64_t{reference.y} + (std::int64_t{reference.height} - r.height) / 2);
  return r;
}

WindowPlacement decide_placement(const std::optional<SavedWindow>& saved,
                                 const std::vector<Rect>& monitors,
                                 const std::optional<Rect>& primary) {
  // The reference is the primary monitor, else the first one listed, else none.
  std::optional<Rect> reference = primary;
  if (!reference && !monitors.empty()) reference = monitors.front();

  const std::optional<Rect> bounds = saved ? saved->bounds : std::nullopt;
  // Saved bounds that are absent or smaller than 400x300 are not restored; the window is maximized
  // on the reference with no normal size.
  if (!bounds || bounds->width < 400 || bounds->height < 300) return Maximize{reference, std::nullopt};

  // The saved rectangle is restored only when it still overlaps a connected monitor enough;
  // otherwise the saved size is recentred on the reference and the window is maximized there.
  for (const Rect& monitor : monitors) {
    if (overlaps_enough(*bounds, monitor)) return Restore{*bounds, saved->maximized};
  }
  // With no monitors at all, the window is maximized with no target.
  if (!reference) return Maximize{std::nullopt, std::nullopt};
  return Maximize{reference, centred_within(*reference, bounds->width, bounds->height)};
}

std::string describe(const Rect& r) {
  return fmt::format("Rect {{ x: {}, y: {}, width: {}, height: {} }}", r.x, r.y, r.width, r.height);
}

std::string describe(const SavedWindow& s) {
  return fmt::format("SavedWindow {{ bounds: {}, maximized: {} }}", describe_rect_opt(s.bounds), s.maximized);
}

std::string describe(const WindowPlacement& placement) {
  if (const auto* r = std::get_if<Restore>(&placement)) {
    return fmt::format("Restore {{ bounds: {}, then_maximize: {} }}", describe(r->bounds), r->then_maximize);
  }
  const auto& m = std::get<Maximize>(placement);
  return fmt::format("Maximize {{ on: {}, normal: {} }}", describe_rect_opt(m.on), describe_rect_opt(m.normal));
}

// ---- the record -----------------------------------------------------------------

TrackedWindowState::Snapshot TrackedWindowState::snapshot() const {
  // Copies all three fields under one lock, so a save sees them at a single moment.
  std::lock_guard lock(mutex_);
  return Snapshot{bounds_, maximized_, frozen_};
}

void TrackedWindowState::record_bounds(const Rect& bounds) {
  std::lock_guard lock(mutex_);
  // Once frozen, the record ignores these calls.
  if (!frozen_) bounds_ = bounds;
}

void TrackedWindowState::record_maximized(bool maximized) {
  std::lock_guard lock(mutex_);
  if (!frozen_) maximized_ = maximized;
}

void TrackedWindowState::freeze() {
  std::lock_guard lock(mutex_);
  frozen_ = true;
}

TrackedWindowState& tracked_window_state() {
  static TrackedWindowState state;
  return state;
}

// Builds the same <base>/com.plixta.desktop folder as the user data root and creates it, but does
// not consult the device config, and it answers nullopt instead of an error text.
std::optional<std::filesystem::path> window_state_path() {
  std::filesystem::path base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else if (home != nullptr && home[0] == '/') {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  std::filesystem::path folder = base / "com.plixta.desktop";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder / kFileName;
}

// ---- applying ---------------------------------------------------------------------

void apply_window_bounds(platform::Window& window, const Rect& bounds, TrackedWindowState& state) {
  // Width and height are clamped to the int range that the platform bounds use.
  platform::WindowBounds b{bounds.x, bounds.y,
                           static_cast<int>(std::min<std::uint32_t>(bounds.width, std::numeric_limits<int>::max())),
                           static_cast<int>(std::min<std::uint32_t>(bounds.height, std::numeric_limits<int>::max()))};
  // set_bounds positions, sizes and positions again: a window manager may
  // shift the window while it takes the new size.
  window.set_bounds(b);
  // Records the requested bounds, not whatever the window manager finally applied.
  state.record_bounds(bounds);
}

void maximize_main_window(platform::Window& window, TrackedWindowState& state) {
  window.maximize();
  state.record_maximized(true);
}

// When several windows carry the main label, the last one wins.
void place_main_window(const std::vector<platform::Window*>& windows, TrackedWindowState& state) {
  platform::Window* main = nullptr;
  for (platform::Window* w : windows) {
    if (w != nullptr && w->label() == kMainLabel) main = w;
  }
  // Without a main window nothing is placed, but every window is shown.
  if (main == nullptr) {
    log::error(kDesktopTarget, "No \"{}\" window to place; showing all", kMainLabel);
    for (platform::Window* w : windows) {
      if (w != nullptr) w->show();
    }
    return;
  }

  const std::optional<SavedWindow> saved = load_saved();
  std::vector<Rect> monitors;
  std::optional<Rect> primary;
  for (const platform::MonitorInfo& m : main->monitors()) {
    monitors.push_back(to_rect(m));
    // The first monitor flagged as primary is used.
    if (m.primary && !primary) primary = to_rect(m);
  }
  const WindowPlacement placement = decide_placement(saved, monitors, primary);

  std::string monitor_list;
  for (const Rect& r : monitors) monitor_list += (monitor_list.empty() ? "" : ", ") + describe(r);
  log::info(kDesktopTarget, "Main window placement: {} (saved {}, monitors [{}], primary {})", describe(placement),
            describe_optional(saved, [](const SavedWindow& s) { return describe(s); }), monitor_list,
            describe_rect_opt(primary));

  if (const auto* restore = std::get_if<Restore>(&placement)) {
    apply_window_bounds(*main, restore->bounds, state);
    if (restore->then_maximize) maximize_main_window(*main, state);
  } else {
    const auto& maximize = std::get<Maximize>(placement);
    if (maximize.normal) {
      apply_window_bounds(*main, *maximize.normal, state);
    } else if (maximize.on) {
      // With a target monitor but no saved normal size, the window's current size is recentred on
      // that monitor before maximizing; when the current bounds are unknown, it is maximized where
      // it stands.
      if (auto current = current_bounds(*main)) {
        apply_window_bounds(*main, centred_within(*maximize.on, current->width, current->height), state);
      }
    }
    maximize_main_window(*main, state);
  }

  if (auto* m = dynamic_cast<MinimizeState*>(main); m != nullptr && m->is_minimized()) m->unminimize();
  main->show();
}

// ---- tracking -----------------------------------------------------------------------

void track_window_state(platform::WindowEvent event, platform::Window& window, TrackedWindowState& state) {
  // Events from other windows are ignored.
  if (window.label() != kMainLabel) return;
  switch (event) {
    // A resize while maximized sets only the flag and keeps the last normal bounds; a resize while
    // minimized, or after the freeze, changes nothing.
    case platform::WindowEvent::Resized: {
      auto bounds = current_bounds(window);
      if (!bounds) return;
      const bool maximized = window.is_maximized();
      if (is_minimized(window)) return;
      // The fields are written directly under the mutex, so bounds and flag change together.
      std::lock_guard lock(state.mutex_);
      if (state.frozen_) return;
      if (maximized) {
        state.maximized_ = true;
      } else {
        state.bounds_ = bounds;
        state.maximized_ = false;
      }
      return;
    }
    case platform::WindowEvent::Moved: {
      auto bounds = current_bounds(window);
      if (!bounds) return;
      if (window.is_maximized() || is_minimized(window)) return;
      std::lock_guard lock(state.mutex_);
      if (state.frozen_ || !state.bounds_) return;
      // Only the position follows a move, and only when the size matches the recorded one; nothing
      // changes before bounds have been recorded once.
      if (state.bounds_->width != bounds->width || state.bounds_->height != bounds->height) return;
      state.bounds_->x = bounds->x;
      state.bounds_->y = bounds->y;
      return;
    }
    case platform::WindowEvent::CloseRequested: {
      // The flag is refreshed unless the window is minimized, then the record is saved, then
      // frozen, so events arriving later cannot change it.
      const bool maximized = window.is_maximized();
      if (!is_minimized(window)) state.record_maximized(maximized);
      save_window_state(state);
      state.freeze();
      return;
    }
    // Exit does nothing; saving happens at CloseRequested.
    case platform::WindowEvent::Exit:
      return;
  }
}

// ---- saving ---------------------------------------------------------------------------

Status save_window_state_to(const TrackedWindowState& state, const std::filesystem::path& path) {
  // A single snapshot keeps bounds and maximized consistent; the frozen flag is not written to the
  // file.
  const auto snap = state.snapshot();
  auto written = files::atomic_write(path, serialize(SavedWindow{snap.bounds, snap.maximized}));
  if (!written) return fail(written.error());
  return {};
}

void save_window_state(const TrackedWindowState& state) {
  auto path = window_state_path();
  // With neither XDG_DATA_HOME nor HOME absolute, or the folder not creatable, the file is not
  // saved and only a warning is logged.
  if (!path) {
    log::warn(kDesktopTarget, "No app data dir; {} not saved", kFileName);
    return;
  }
  auto saved = save_window_state_to(state, *path);
  if (!saved) log::warn(kDesktopTarget, "Failed to write {}: {}", kFileName, saved.error());
}

}  // namespace plixta::window_state
