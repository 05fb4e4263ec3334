// The restart hands the new image nothing of ours but the standard streams: a
// listener or connection of the old process would stay open, and answer
// nothing, for the whole life of the new one.
#include "app/restart.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace plixta::app {
namespace {

// A loopback listener opened the way a library might: without close-on-exec,
// and moved to a high number, clear of any descriptor the shell opens for itself.
int open_listener() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 1) != 0) return -1;
  const int high = ::fcntl(socket, F_DUPFD, 200);
  ::close(socket);
  return high;
}

TEST(Restart, TheNewImageInheritsOnlyTheStandardStreams) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int listener = open_listener();
    if (listener < 200) ::_exit(3);
    // The new image reports through its exit status: 0 when the listener did
    // not come along, 1 when it did; its arguments arrive as given.
    const std::string script = "test \"$0\" = restarted || exit 4; test -e /proc/$$/fd/" + std::to_string(listener) +
                               " && exit 1; exit 0";
    exec_in_place("/bin/sh", {"sh", "-c", script, "restarted"});
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the listener was inherited; 2: the exec failed; 3: no listener; 4: arguments lost";
}

}  // namespace
}  // namespace plixta::app
