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
Status launch(const std::string& target) {
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ);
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
