// A page that never finishes its work before closing must not keep the
// window open: the close request reaches the page, the page hangs, and the
// window still goes away (without the watchdog's forced exit).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "platform/desktop/desktop.hpp"
#include "x_server.hpp"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace plixta::platform::desktop {
namespace {

// The page calls ready as soon as it runs; the host answers by asking the window to close, which
// makes the window call __PLIXTA_BEFORE_CLOSE__, whose first step reports close_hook_entered and
// whose second step waits on a promise that is never resolved.
const char* kHungPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><h1>Hung</h1><script>
const call = (name) => fetch('ipc://localhost/' + name, { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } });
// The save never settles; the page keeps it reachable, as a real hung save
// would be (a promise nothing refers to is dropped, which ends the wait).
window.__PLIXTA_BEFORE_CLOSE__ = async () => {
  await call('close_hook_entered');
  await new Promise((resolve) => { window.heldSave = resolve; });
};
call('ready');
</script></body></html>)HTML";

// Distinct from the 0 that run_desktop must return, so the check after the run tells an exit
// forced by the watchdog apart from the close finishing by itself.
constexpr int kWatchdogExit = 3;

TEST(DesktopClose, AHungPageStillLetsTheWindowClose) {
  testing::XServer x;
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  // A folder named after this process, emptied first so that window data left by an earlier run
  // cannot affect this one; XDG_DATA_HOME then sends the application's data there.
  const auto data_home = std::filesystem::temp_directory_path() / ("plixta-close-test-" + std::to_string(getpid()));
  std::filesystem::remove_all(data_home);
  std::filesystem::create_directories(data_home);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);

  const Asset page{"/index.html", "text/html; charset=utf-8", kHungPage, false};
  std::vector<std::string> seen;  // touched on the GTK thread only
  HostHooks hooks;
  hooks.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'; connect-src ipc: plixta:";
  // Every path, whatever it is, gets the same hung page.
  hooks.find_asset = [&](std::string_view) { return &page; };
  hooks.setup = [](Window& window) {
    window.show();
    // Far beyond the close's own fallback: reaching it means the close hung.
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      request_exit(kWatchdogExit);
    }).detach();
  };
  hooks.on_window_event = [&](WindowEvent event, Window&) {
    if (event == WindowEvent::CloseRequested) seen.push_back("close requested");
    if (event == WindowEvent::Exit) seen.push_back("exit");
  };
  hooks.handle_request = [&](dispatch::Request request, dispatch::Responder respond) {
    if (request.name == "ready") {
      respond(dispatch::Reply(json::Value()));
      // Closing is asked for only after ready arrives, so the page's before-close handler is
      // already in place when the close reaches it.
      request_close();
    } else if (request.name == "close_hook_entered") {
      seen.push_back("page asked to save");
      respond(dispatch::Reply(json::Value()));
    } else {
      respond(fail("Command " + request.name + " not found"));
    }
  };

  char arg0[] = "close_fallback_test";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(run_desktop(1, argv, hooks), 0) << "the window only went away through the watchdog";
  // The page's save was entered but never finished, yet Exit still followed the close request, in
  // exactly this order.
  EXPECT_EQ(seen, (std::vector<std::string>{"close requested", "page asked to save", "exit"}));
  std::filesystem::remove_all(data_home);
}

}  // namespace
}  // namespace plixta::platform::desktop
