#include "files/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "files/atomic_write_testing.hpp"

namespace plixta::files {
namespace {

namespace fs = std::filesystem;

std::atomic<std::uint64_t> atomic_write_counter{0};

// The failure a test asked for: its step plus one (0 for none) and its errno.
std::atomic<int> injected_step{0};
std::atomic<int> injected_errno{0};

// The errno a step should fail with: the injected one, or 0 to run for real.
int injected(testing::Step step) {
  if (injected_step.load(std::memory_order_relaxed) != static_cast<int>(step) + 1) return 0;
  return injected_errno.load(std::memory_order_relaxed);
}

std::string os_text(int error_number) { return std::system_category().message(error_number); }

std::optional<FileStamp> stamp_from(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The temporary file's handle and name; on failure the file is closed and
// removed unless the rename has taken it over.
class TempFile {
 public:
  explicit TempFile(fs::path path) : path_(std::move(path)) {}
  ~TempFile() {
    close();
    if (!renamed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // A new file of our own: never opened through a link and never shared
  // with another writer. The name is this process's alone, so whatever holds
  // it already (a file left by an earlier process of the same id, or a link
  // someone placed there) is removed, and the create tried once more.
  int open() {
    if (int e = injected(testing::Step::Create)) return e;
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd_ = ::open(path_.c_str(), kFlags, 0666);
    if (fd_ < 0 && errno == EEXIST && ::unlink(path_.c_str()) == 0) fd_ = ::open(path_.c_str(), kFlags, 0666);
    return fd_ < 0 ? errno : 0;
  }

  int fd() const { return fd_; }

  int write_all(std::string_view bytes) {
    if (int e = injected(testing::Step::Write)) return e;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return EIO;  // a write that takes nothing would loop forever
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }

  int sync() {
    if (int e = injected(testing::Step::Sync)) return e;
    return ::fsync(fd_) == 0 ? 0 : errno;
  }

  int rename_to(const fs::path& target) {
    if (int e = injected(testing::Step::Rename)) return e;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    renamed_ = true;
    return 0;
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool renamed_ = false;
};

void sync_folder(const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace testing {
void fail_at(std::optional<Step> step, int error_number) {
  injected_errno.store(error_number, std::memory_order_relaxed);
  injected_step.store(step ? static_cast<int>(*step) + 1 : 0, std::memory_order_relaxed);
}
std::uint64_t next_call_number() { return atomic_write_counter.load(); }
}  // namespace testing

fs::path temp_path_for(const fs::path& target, std::uint64_t call_number) {
  const std::string name = target.filename().string();
  const std::string suffix = "tmp." + std::to_string(::getpid()) + "." + std::to_string(call_number);
  const auto last_dot = name.rfind('.');
  // No extension when there is no dot or the only dot leads the name: then
  // the suffix is appended after a dot of its own.
  const bool has_extension = last_dot != std::string::npos && last_dot != 0;
  const std::string temp_name = has_extension ? name.substr(0, last_dot + 1) + suffix : name + "." + suffix;
  return target.parent_path() / temp_name;
}

Result<std::optional<FileStamp>> atomic_write(const fs::path& target, std::string_view bytes) {
  const std::uint64_t call_number = atomic_write_counter.fetch_add(1);
  TempFile temp(temp_path_for(target, call_number));

  if (int e = temp.open()) return fail("Failed to create temp file: " + os_text(e));
  if (int e = temp.write_all(bytes)) return fail("Failed to write to temp file: " + os_text(e));
  if (int e = temp.sync()) return fail("Failed to sync temp file: " + os_text(e));

  std::optional<FileStamp> stamp;
  if (struct stat st{}; ::fstat(temp.fd(), &st) == 0) stamp = stamp_from(st);

  if (int e = temp.rename_to(target)) return fail("Failed to rename temp file: " + os_text(e));
  sync_folder(target);
  temp.close();
  return stamp;
}

std::optional<FileStamp> stamp_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_from(st);
}

}  // namespace plixta::files
