/*
 * Reads and writes whole files with raw POSIX calls and reports failure as a std::error_code built
 * from errno. Writing loops until every byte is out, and reading loops until end of file. Both
 * retry a call that a signal interrupted, and each path out closes the descriptor.
 */
#include "images/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plixta::images {
namespace {

// Must run right after the failing call, before anything else can change errno.
std::error_code last_error() { return std::error_code(errno, std::system_category()); }

}  // namespace

std::error_code write_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
  // Never through a link: the callers' folder checks hold for the name itself.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Taken before close, which may overwrite errno.
      const auto err = last_error();
      ::close(fd);
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  // A failing close can still report a lost write, so it counts as an error.
  if (::close(fd) != 0) return last_error();
  return {};
}

std::string read_whole_file(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = last_error();
    return {};
  }
  std::string out;
  struct stat st {};
  // The size only presizes the buffer. Reading goes on to end of file, so a file that changes size
  // meanwhile is still read whole.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = last_error();
      ::close(fd);
      return {};
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool is_regular_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace plixta::images
