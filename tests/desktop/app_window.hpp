#pragma once
// The whole application in the real window under a private X server, driven
// as a user would: a fresh data folder, the first-run choice of an empty
// board, real key and pointer events from the X test extension, and the
// window closed by the window manager's close message.
//
// Each run is a child process of its own (the application sets up process-
// wide state once); a driver thread inside it sends the input and watches the
// page before every next step, so no step depends on how fast a loaded
// machine gets there.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/run.hpp"
#include "json/json.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/desktop/main_thread.hpp"
#include "platform/desktop/shell_state.hpp"
#include "x_server.hpp"

#include <webkit2/webkit2.h>
// Xlib's macros (None, Status, True, …) stay below every header of our own.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace plixta::app_window {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

// Exit code of a child whose driver gave up (the reason is on standard error).
inline constexpr int kDriverFailed = 90;
// How long one step may take before the run counts as stuck: far beyond what
// any step needs, even on a loaded machine.
inline constexpr auto kStepLimit = std::chrono::seconds(60);

struct Point {
  int x = 0;
  int y = 0;
};

inline double number(const json::Value& v) {
  if (const double* d = v.if_float()) return *d;
  if (const std::int64_t* i = v.if_int()) return static_cast<double>(*i);
  return 0;
}

// The board file of the only board in the folder.
inline std::optional<json::Value> read_board_file(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.path().filename().string().starts_with("board-")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    if (auto parsed = json::parse(text.str())) return *parsed;
  }
  return std::nullopt;
}

inline const json::Value* first_element(const json::Value& board, std::string_view type) {
  const json::Value* elements = board.find("elements");
  if (elements == nullptr || elements->if_array() == nullptr) return nullptr;
  for (const json::Value& element : *elements->if_array()) {
    const json::Value* kind = element.find("type");
    if (kind != nullptr && kind->if_string() != nullptr && *kind->if_string() == type) return &element;
  }
  return nullptr;
}

inline std::string js_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

// Sends real input to the application's window and watches its page.
class Driver {
 public:
  Driver(fs::path boards_folder, const std::atomic<bool>& app_ended)
      : boards_folder_(std::move(boards_folder)), app_ended_(app_ended), display_(XOpenDisplay(nullptr)) {}
  ~Driver() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  const std::string& error() const { return error_; }
  bool failed(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  // The window is on screen and has the keyboard focus, as after a click on it.
  bool focus_window() {
    if (display_ == nullptr) return failed("cannot open the X display");
    const auto deadline = steady::now() + kStepLimit;
    while (window_ == 0) {
      if (app_ended_ || steady::now() > deadline) return failed("the window never appeared");
      window_ = on_main<unsigned long>([] {
                  GtkWindow* main = platform::desktop::main_gtk_window();
                  GdkWindow* gdk = main != nullptr ? gtk_widget_get_window(GTK_WIDGET(main)) : nullptr;
                  return std::optional<unsigned long>(gdk != nullptr ? gdk_x11_window_get_xid(gdk) : 0UL);
                }).value_or(0UL);
      if (window_ == 0) pause();
    }
    XWindowAttributes attributes{};
    while (XGetWindowAttributes(display_, window_, &attributes) != 0 && attributes.map_state != IsViewable) {
      if (app_ended_ || steady::now() > deadline) return failed("the window was never shown");
      pause();
    }
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &origin_.x, &origin_.y, &child);
    move_to({origin_.x + attributes.width / 2, origin_.y + attributes.height / 2});
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    return true;
  }

  // The value of an expression in the page, as JSON; none once the window is gone.
  std::optional<std::string> page(std::string script) {
    using Answer = std::function<void(std::optional<std::string>)>;
    return on_main<std::string>([script = std::move(script)](Answer answer) {
      GtkWindow* main = platform::desktop::main_gtk_window();
      GtkWidget* view = main != nullptr ? gtk_bin_get_child(GTK_BIN(main)) : nullptr;
      if (view == nullptr || !WEBKIT_IS_WEB_VIEW(view)) return answer(std::nullopt);
      webkit_web_view_evaluate_javascript(
          WEBKIT_WEB_VIEW(view), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answer> reply(static_cast<Answer*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value == nullptr) return (*reply)(std::nullopt);
            char* text = jsc_value_to_json(value, 0);
            (*reply)(std::string(text != nullptr ? text : "null"));
            g_free(text);
            g_object_unref(value);
          },
          new Answer(std::move(answer)));
    });
  }

  // Waits until an expression in the page is true.
  bool wait_until(const std::string& what, const std::string& script) {
    const auto deadline = steady::now() + kStepLimit;
    while (page(script) != std::optional<std::string>("true")) {
      if (app_ended_) return failed("the application ended while waiting until " + what);
      if (steady::now() > deadline) return failed("gave up waiting until " + what);
      pause();
    }
    return true;
  }

  // The board file, once `accept` finds in it what the step waits for.
  std::optional<json::Value> wait_for_board_file(const std::string& what,
                                                 const std::function<bool(const json::Value&)>& accept) {
    const auto deadline = steady::now() + kStepLimit;
    for (;;) {
      if (auto board = read_board_file(boards_folder_); board && accept(*board)) return board;
      if (app_ended_ || steady::now() > deadline) {
        failed("gave up waiting until " + what);
        return std::nullopt;
      }
      pause();
    }
  }

  // The screen point of a page point (the web view fills the window).
  Point on_screen(double page_x, double page_y) const {
    return {origin_.x + static_cast<int>(page_x), origin_.y + static_cast<int>(page_y)};
  }

  // The centre of the board's canvas in page coordinates: a fresh board's
  // world origin at zoom 1.
  std::optional<std::pair<double, double>> canvas_centre() {
    auto answer = page(
        "(() => { const r = document.querySelector('[data-testid=\"canvas-slot\"] canvas').getBoundingClientRect();"
        " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    auto parsed = json::parse(answer.value_or(""));
    const json::Array* xy = parsed ? parsed->if_array() : nullptr;
    if (xy == nullptr || xy->size() != 2) {
      failed("cannot find the board's canvas");
      return std::nullopt;
    }
    return std::pair{number((*xy)[0]), number((*xy)[1])};
  }

  void move_to(Point p) {
    XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
    XSync(display_, False);
  }

  void double_click() {
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(display_, 1, True, CurrentTime);
      XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    }
    XSync(display_, False);
  }

  void press(KeySym key, bool shift = false) {
    const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (shift) XTestFakeKeyEvent(display_, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shift_code, False, CurrentTime);
    XSync(display_, False);
  }

  // Letters, blanks and line breaks, one key at a time.
  void type(std::string_view text) {
    for (char c : text) {
      if (c == '\n') {
        press(XK_Return);
      } else if (c == ' ') {
        press(XK_space);
      } else {
        const char name[2] = {c, '\0'};
        press(XStringToKeysym(name), c >= 'A' && c <= 'Z');
      }
    }
  }

  // The window loads its page again (as a reload of the web view does).
  void reload_page() {
    on_main<bool>([] {
      GtkWindow* main = platform::desktop::main_gtk_window();
      GtkWidget* view = main != nullptr ? gtk_bin_get_child(GTK_BIN(main)) : nullptr;
      if (view != nullptr && WEBKIT_IS_WEB_VIEW(view)) webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
      return std::optional<bool>(true);
    });
  }

  // Where the editor was opened with a double-click, in page coordinates.
  std::optional<std::pair<double, double>> edited_at;

  // What a window manager sends when the user clicks the window's close button.
  void close_window() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XSync(display_, False);
  }

 private:
  static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

  // Runs `work` on the GTK thread (directly answering, or handing an answer
  // callback on) and waits for its answer; none when the application ended first.
  template <class T, class Work>
  std::optional<T> on_main(Work work) {
    auto answer = std::make_shared<std::promise<std::optional<T>>>();
    auto result = answer->get_future();
    platform::desktop::post_to_main([work = std::move(work), answer]() mutable {
      if constexpr (std::is_invocable_v<Work>) {
        answer->set_value(work());
      } else {
        work([answer](std::optional<T> value) { answer->set_value(std::move(value)); });
      }
    });
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (app_ended_) return std::nullopt;
    }
    return result.get();
  }

  fs::path boards_folder_;
  const std::atomic<bool>& app_ended_;
  Display* display_;
  Window window_ = 0;
  Point origin_;
  std::string error_;
};

// A board is open on the canvas.
inline const std::string kBoardOpen =
    "(() => { const slot = document.querySelector('[data-testid=\"canvas-slot\"]');"
    " return !!slot && slot.dataset.boardId !== '' && !!slot.querySelector('canvas'); })()";

// The first run's way to a board: the welcome's second choice, by keyboard.
inline bool open_empty_board(Driver& d) {
  if (!d.focus_window()) return false;
  if (!d.wait_until("the welcome offers the sample board",
                    "document.activeElement?.textContent === 'Open the sample board'"))
    return false;
  d.press(XK_Tab);
  if (!d.wait_until("the welcome's empty board is chosen",
                    "document.activeElement?.textContent === 'Start with an empty board'"))
    return false;
  d.press(XK_Return);
  return d.wait_until("the new board is open", kBoardOpen + " && !document.querySelector('[data-welcome-layer]')");
}


inline bool no_step(Driver&) { return true; }

struct Closed {
  int exit_code = -1;
  std::optional<json::Value> board;
};

// Starts the application on a fresh data folder in a child process, opens
// an empty board, lets `edit` open an editor and type into it and `then`
// take the next step, closes the window (with the editor still open), and
// answers how the process ended and the board file it left.
inline Closed run_app(const std::string& name, bool (*edit)(Driver&), bool (*then)(Driver&) = no_step) {
  const fs::path home = fs::temp_directory_path() / ("plixta-app-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(home);
  for (const char* dir : {"data", "state", "config", "cache", "runtime"}) fs::create_directories(home / dir);
  fs::permissions(home / "runtime", fs::perms::owner_all);
  const fs::path boards = home / "data" / "com.plixta.desktop" / "local" / "boards";

  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    // No session bus: nothing may start one that outlives the test.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    std::atomic<bool> app_ended = false;
    std::string failure;
    std::thread driver([&] {
      Driver d(boards, app_ended);
      if (open_empty_board(d) && edit(d) && then(d)) {
        d.close_window();
        return;
      }
      failure = d.error();
      platform::desktop::request_exit(kDriverFailed);
    });
    char arg0[] = "plixta";
    char* argv[] = {arg0, nullptr};
    const int code = app::run(1, argv);
    app_ended = true;
    driver.join();
    if (!failure.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.c_str());
    std::fflush(nullptr);
    _exit(code);
  }
  Closed run;
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.board = read_board_file(boards);
  // The web view's helper processes end a moment after the application and
  // may still drop their storage files (a local storage journal) while the
  // folder is removed: a file gone before its turn is no failure of the run.
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return run;
}

// Always a private server: these keys must never reach a user's desktop.
class PrivateXServer {
 protected:
  void start_x_server() {
    unsetenv("DISPLAY");
    x_ = std::make_unique<platform::desktop::testing::XServer>();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  }
  std::unique_ptr<platform::desktop::testing::XServer> x_;
};

}  // namespace plixta::app_window
