// The page's web process ends under the real window (killed as a crash
// would end it): the window loads the page again by itself and the user is
// back on the board; a page whose process keeps dying gets a plain page that
// says so instead of an endless reload loop. The window closes normally in
// both cases.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_window.hpp"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace plixta {
namespace {

using namespace app_window;

// The live web processes this application started (children of this
// process whose program is WebKit's web process), never another instance's.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid …"; the command name may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (!(rest >> state >> parent) || parent != getpid() || state == 'Z' || state == 'X') continue;
    std::ifstream cmdline_file(entry.path() / "cmdline");
    std::string program;
    std::getline(cmdline_file, program, '\0');
    if (fs::path(program).filename() == "WebKitWebProcess") found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// Kills the page's web process as a crash would, once a page runs in it:
// the page gets a mark first, so that the one loaded after the kill is
// told apart from it. (A web process killed before it has even reported to
// the window takes the whole application down inside WebKit; a real crash
// comes later, while the page runs.)
bool kill_web_process(Driver& d, std::vector<pid_t>& killed) {
  if (!d.wait_until("a page runs in a web process", "window.__pageBeforeCrash = true")) return false;
  std::vector<pid_t> fresh;
  for (pid_t pid : web_processes())
    if (std::find(killed.begin(), killed.end(), pid) == killed.end()) fresh.push_back(pid);
  if (fresh.empty()) return d.failed("no web process of this application is running");
  for (pid_t pid : fresh) kill(pid, SIGKILL);
  killed.insert(killed.end(), fresh.begin(), fresh.end());
  return true;
}

// The web process dies with the board open; the window loads the page
// again by itself and the board is open again.
bool web_process_dies_once(Driver& d) {
  std::vector<pid_t> killed;
  if (!kill_web_process(d, killed)) return false;
  return d.wait_until("the page is loaded again",
                      "document.readyState === 'complete' && window.__pageBeforeCrash === undefined") &&
         d.wait_until("the board is open again", kBoardOpen);
}

// The web process dies again each time the page is loaded again: after the
// third end in a row the window shows a plain page instead of reloading.
bool web_process_keeps_dying(Driver& d) {
  std::vector<pid_t> killed;
  for (int i = 0; i < 3; ++i)
    if (!kill_web_process(d, killed)) return false;
  return d.wait_until("the window explains that the page stopped",
                      "window.__pageBeforeCrash === undefined &&"
                      " document.body?.textContent.includes('Restarting the application may help') === true");
}

class WebProcessEnd : public ::testing::Test, protected PrivateXServer {
 protected:
  void SetUp() override { start_x_server(); }
};

// The page's process ends with the board open; the user is back on the
// board and the window closes normally.
TEST_F(WebProcessEnd, TheWindowLoadsThePageAgain) {
  const Closed run = run_app("crash", no_step, web_process_dies_once);
  EXPECT_EQ(run.exit_code, 0) << (run.exit_code == kDriverFailed ? "the driver gave up, for the reason printed above" : "");
  EXPECT_TRUE(run.board.has_value());
}

// A page that dies on every load does not spin; the window still closes.
TEST_F(WebProcessEnd, AfterEndsInARowTheWindowShowsWhatHappened) {
  const Closed run = run_app("crash-loop", no_step, web_process_keeps_dying);
  EXPECT_EQ(run.exit_code, 0) << (run.exit_code == kDriverFailed ? "the driver gave up, for the reason printed above" : "");
}

}  // namespace
}  // namespace plixta
