// The opener hands the program it starts nothing of ours but the standard
// streams: a browser that outlives the app must not keep its sockets open.
#include "platform/xdg_open/xdg_open.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

namespace plixta::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(XdgOpen, TheStartedProgramInheritsOnlyTheStandardStreams) {
  const fs::path dir = fs::temp_directory_path() / ("plixta-xdg-open-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "fds";
  // A stand-in `xdg-open` that lists the descriptors it was started with.
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nls /proc/$$/fd > '" << (dir / "fds.part").string() << "'\nmv '" << (dir / "fds.part").string()
           << "' '" << report.string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

  // A socket pair opened the way a library might: without close-on-exec. It is
  // moved to high numbers, clear of the descriptor the shell itself opens for
  // the script (10 and up), so only an inherited pair can show in the list.
  int opened[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, opened), 0);
  int pair[2] = {::fcntl(opened[0], F_DUPFD, 200), ::fcntl(opened[1], F_DUPFD, 200)};
  ::close(opened[0]);
  ::close(opened[1]);
  ASSERT_GE(pair[0], 200);
  ASSERT_GE(pair[1], 200);

  std::promise<Status> started;
  xdg_open_opener()->open_url("http://127.0.0.1:1/callback", [&](Status status) { started.set_value(status); });
  const Status status = started.get_future().get();
  ASSERT_TRUE(status) << status.error();
  for (int i = 0; i < 1000 && !fs::exists(report); ++i) std::this_thread::sleep_for(10ms);
  ::setenv("PATH", old_path.c_str(), 1);
  ::close(pair[0]);
  ::close(pair[1]);

  std::ifstream in(report);
  std::stringstream listed;
  listed << in.rdbuf();
  ASSERT_FALSE(listed.str().empty());
  std::string fd;
  while (listed >> fd) {
    EXPECT_NE(std::stoi(fd), pair[0]) << "the socket pair was inherited";
    EXPECT_NE(std::stoi(fd), pair[1]) << "the socket pair was inherited";
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plixta::platform
