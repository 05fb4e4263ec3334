#include "app/restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plixta::app {

std::string exec_in_place(const std::string& executable, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  // Marked close-on-exec rather than closed: other threads may still be using
  // them until the exec, and a failed exec leaves this process intact. A kernel
  // without the flag gets them closed instead; the process ends either way.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) ::closefrom(3);
  ::execv(executable.c_str(), argv.data());
  return std::string("Failed to restart the application: ") + std::strerror(errno);
}

}  // namespace plixta::app
