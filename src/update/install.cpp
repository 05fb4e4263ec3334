/*
 * Replaces an existing regular file by staging the new bytes at a sibling path, checking them, and
 * renaming the staged file over the target. install_executable drives the three steps through an
 * InstallSteps bundle. Once staging begins, any failed step removes the staged file before an
 * error naming that step is returned. The default steps use POSIX calls: write_new_file creates
 * and flushes the staged file, compare_file reads it back, and rename_over swaps it in and flushes
 * the parent directory. Fd closes its descriptor when it goes out of scope unless close() already
 * did.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace plixta::update {
namespace fs = std::filesystem;
namespace {

// Reads errno, so it must run directly after the failing system call, before anything else can
// overwrite errno.
std::string system_error() { return std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Marks the descriptor released before closing it, so the destructor never closes it a second
  // time, even when ::close fails.
  Status close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(system_error());
    return {};
  }

 private:
  int fd_;
};

Status write_new_file(const fs::path& temp, std::string_view bytes, fs::perms mode) {
  // O_EXCL makes creation fail if the path already exists. The file starts at 0600 and gets the
  // target's permissions through fchmod only after writing.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(system_error());
  std::size_t written = 0;
  // write may store fewer bytes than asked, so the loop repeats until all are written and retries
  // on EINTR. A return of 0 fails instead of looping without progress.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? system_error() : std::string("nothing was written"));
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return fail(system_error());
  // Flushes the data to disk before the rename can make it visible under the target's name.
  if (::fsync(fd.get()) != 0) return fail(system_error());
  // close can report a deferred write error, so its status is returned rather than left to the
  // destructor.
  return fd.close();
}

Status compare_file(const fs::path& temp, std::string_view bytes) {
  Fd fd(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(system_error());
  std::string buffer(64 * 1024, '\0');
  std::size_t offset = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error());
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    // Fails as soon as the file runs longer than bytes or a chunk differs. A file shorter than
    // bytes is caught after end of file.
    if (offset + got > bytes.size() || std::string_view(buffer.data(), got) != bytes.substr(offset, got))
      return fail("the written file differs from the verified package");
    offset += got;
  }
  if (offset != bytes.size()) return fail("the written file is shorter than the verified package");
  return {};
}

Status rename_over(const fs::path& temp, const fs::path& target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(system_error());
  // The new name is durable only once the folder is flushed.
  Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename has already taken effect, so a directory that cannot be opened or flushed does not
  // turn the result into a failure.
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace

InstallSteps default_install_steps() { return InstallSteps{write_new_file, compare_file, rename_over}; }

// Stays in the target's folder so the rename does not cross file systems. For example,
// /opt/tool/app in process 1234 stages at /opt/tool/.app.update-1234.
fs::path staging_path_for(const fs::path& target) {
  return target.parent_path() / fmt::format(".{}.update-{}", target.filename().string(), ::getpid());
}

Status install_executable(const fs::path& target, std::string_view bytes, const InstallSteps& steps) {
  std::error_code ec;
  // The current file's permissions are handed to the write step, so the new executable keeps the
  // old mode.
  const fs::file_status current = fs::status(target, ec);
  if (ec || !fs::is_regular_file(current))
    return fail(fmt::format("Failed to find the executable to replace at {}: {}", target.string(),
                            ec ? ec.message() : std::string("not a regular file")));
  const fs::path temp = staging_path_for(target);
  fs::remove(temp, ec);  // a leftover of an earlier attempt of this process id
  auto discard = [&temp] {
    std::error_code ignored;
    fs::remove(temp, ignored);
  };
  if (auto written = steps.write(temp, bytes, current.permissions()); !written) {
    discard();
    return fail(fmt::format("Failed to write the update beside the executable: {}", written.error()));
  }
  if (auto verified = steps.verify(temp, bytes); !verified) {
    discard();
    return fail(fmt::format("Failed to verify the written update: {}", verified.error()));
  }
  if (auto renamed = steps.rename(temp, target); !renamed) {
    discard();
    return fail(fmt::format("Failed to replace the executable: {}", renamed.error()));
  }
  return {};
}

}  // namespace plixta::update
