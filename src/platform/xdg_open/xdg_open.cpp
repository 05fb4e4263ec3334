#include "platform/xdg_open/xdg_open.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace plixta::platform {
namespace {

// Starts `xdg-open target`; a thread of its own waits for it so it leaves no zombie.
// The program (and the browser it starts, which may outlive us) gets only
// standard input, output and error: an inherited listening socket or
// connection of ours would keep it open, and answer nothing, after we end.
Status launch(const std::string& target) {
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  if (const int rc = ::posix_spawn_file_actions_init(&actions); rc != 0)
    return fail(std::string("could not start xdg-open: ") + std::strerror(rc));
  pid_t pid = 0;
  int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (rc == 0) rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(std::string("could not start xdg-open: ") + std::strerror(rc));
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return {};
}

class XdgOpener final : public Opener {
 public:
  void open_url(std::string url, Done done) override { done(launch(url)); }
  void open_path(std::string path, Done done) override { done(launch(path)); }
  void reveal_path(std::string path, Done done) override {
    done(launch(std::filesystem::path(path).parent_path().string()));
  }
};

}  // namespace

std::shared_ptr<Opener> xdg_open_opener() { return std::make_shared<XdgOpener>(); }

}  // namespace plixta::platform
