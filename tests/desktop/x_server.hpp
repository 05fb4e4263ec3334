#pragma once
// An X server of the test's own (Xvfb on a free display) when the environment
// has none, for the tests that drive the real window.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace plixta::platform::desktop::testing {

inline bool accepts_connections(const std::string& display_number) {
  const std::string path = "/tmp/.X11-unix/X" + display_number;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// An X server of our own when the environment has none.
class XServer {
 public:
  XServer() {
    if (std::getenv("DISPLAY") != nullptr) return;
    // The server picks a free display and writes its number to a file.
    const std::string number_file =
        (std::filesystem::temp_directory_path() / ("plixta-xvfb-" + std::to_string(getpid()))).string();
    std::filesystem::remove(number_file);
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(number_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      std::string fd = std::to_string(out);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string number;
    for (int attempt = 0; attempt < 200; ++attempt) {
      std::ifstream in(number_file);
      std::getline(in, number);
      if (!number.empty() && accepts_connections(number)) break;
      number.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::filesystem::remove(number_file);
    if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace plixta::platform::desktop::testing
