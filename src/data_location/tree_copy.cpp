/*
 * Copies a data folder tree into a move target and checks the copy. TreeCopy::copy walks the
 * source recursively, skipping left-out relative paths, recording each top-level name it enters
 * and taking a SHA-256 of every file's bytes as they are written. Progress from the copy and from
 * ProgressTicker's thread meets under progress_mutex_ and reaches the sink at most once per 100 ms
 * unless forced. After the copy, flush_to_disk syncs the target's file system, and verify compares
 * the trees by names and sizes, then the critical files by fresh hashes on both sides, then every
 * other file against its copy-time digest.
 */
#include "data_location/tree_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "data_location/target_faults.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "textutil/text.hpp"

namespace plixta::data_location {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "data_location";
// One 1 MiB buffer size serves both copying and hashing.
constexpr std::size_t kChunk = 1'048'576;
constexpr auto kEventInterval = std::chrono::milliseconds(100);
// 10 MiB. Reads return at most kChunk bytes, so a large file hits exact multiples of this only
// when its reads return full chunks, for example after ten full 1 MiB reads.
constexpr std::uint64_t kDebugStep = 10'485'760;

std::string os_error(int number) { return fmt::format("{} (os error {})", std::strerror(number), number); }

// The name as an optional text in debug notation: Some("a \"b\"").
std::string debug_name(std::string_view name) {
  // For example, the name a"b gives Some("a\"b").
  std::string out = "Some(\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\")";
}

// Builds the '/'-joined relative path: "" and "x" give "x", and "users" and "7" give "users/7".
// These are the keys LeftOut and digests_ use.
std::string join(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : relative + "/" + name;
}

// Owns one descriptor and can't be copied, so it is closed once. copy_file takes it out with
// std::exchange so it can close it itself and check the result.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct Digest {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  Digest() { EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr); }
  void add(const char* data, std::size_t n) { EVP_DigestUpdate(ctx.get(), data, n); }
  std::array<unsigned char, 32> finish() {
    std::array<unsigned char, 32> out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), out.data(), &len);
    return out;
  }
};

std::string hex(const std::array<unsigned char, 32>& digest) {
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) out += fmt::format("{:02x}", b);
  return out;
}

// Streams a file through the digest.
Result<std::array<unsigned char, 32>> hash_file(const fs::path& path, std::vector<char>& buffer) {
  Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return fail(fmt::format("Failed to open file for checksum: {}", os_error(errno)));
  Digest digest;
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0) {
      // An interrupted read is retried rather than treated as a failure.
      if (errno == EINTR) continue;
      return fail(fmt::format("Failed to read file for checksum: {}", os_error(errno)));
    }
    if (n == 0) break;
    digest.add(buffer.data(), static_cast<std::size_t>(n));
  }
  return digest.finish();
}

// write may accept fewer bytes than asked, so the loop advances past what was written until all n
// bytes are out, retrying on EINTR.
Status write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

// opened reports whether the folder could be listed at all. Names that aren't valid UTF-8 are
// dropped from the set on both sides, so they are never compared. The sorted set lets two listings
// be compared with ==.
std::set<std::string> entry_names(const fs::path& folder, bool& opened) {
  std::set<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  opened = !ec;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (text::is_valid_utf8(name)) names.insert(std::move(name));
  }
  return names;
}

using WalkSet = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// True when the copy mirrors the source below relative, by entry names and file sizes, with
// left-out paths ignored. If neither path exists, that counts as equal; if only one exists, they
// differ.
bool compare_folders(const fs::path& source, const fs::path& copy, const LeftOut& left_out,
                     const std::string& relative, WalkSet& on_walk) {
  struct stat s {}, c {};
  const bool has_source = ::stat(source.c_str(), &s) == 0, has_copy = ::stat(copy.c_str(), &c) == 0;
  if (!has_source || !has_copy) return has_source == has_copy;
  // A link cycle was cut by the copy, which made an empty folder there.
  const std::pair<std::uint64_t, std::uint64_t> key{s.st_dev, s.st_ino};
  if (!on_walk.insert(key).second) return S_ISDIR(c.st_mode);
  bool source_open = false, copy_open = false;
  auto source_names = entry_names(source, source_open);
  auto copy_names = entry_names(copy, copy_open);
  if (!source_open || !copy_open) return false;
  for (auto* names : {&source_names, &copy_names}) {
    // Left-out entries are removed from both listings, so one that exists on only one side doesn't
    // count as a difference.
    std::erase_if(*names, [&](const std::string& name) { return left_out.contains(join(relative, name)); });
  }
  if (source_names != copy_names) return false;
  for (const auto& name : source_names) {
    const fs::path a = source / name, b = copy / name;
    struct stat sa {}, sb {};
    const bool a_ok = ::stat(a.c_str(), &sa) == 0;
    // Source folders recurse. Anything else is compared by size, with a missing entry counting as
    // size 0, and a folder in the copy where the source has a non-folder counts as a mismatch.
    if (a_ok && S_ISDIR(sa.st_mode)) {
      if (!compare_folders(a, b, left_out, join(relative, name), on_walk)) return false;
      continue;
    }
    const bool b_ok = ::stat(b.c_str(), &sb) == 0;
    const std::uint64_t size_a = a_ok ? std::uint64_t(sa.st_size) : 0, size_b = b_ok ? std::uint64_t(sb.st_size) : 0;
    if (size_a != size_b || (b_ok && S_ISDIR(sb.st_mode))) return false;
  }
  // Removed on the way back out so that the same folder reached again by another path, which is
  // not a cycle, is compared again.
  on_walk.erase(key);
  return true;
}

// Matches the relative path exactly against the kCriticalFiles entries.
bool is_critical(std::string_view relative) {
  return std::find(std::begin(kCriticalFiles), std::end(kCriticalFiles), relative) != std::end(kCriticalFiles);
}

}  // namespace

// Empty optional fields become JSON null rather than being left out.
json::Value to_json(const DataMoveProgress& p) {
  json::Object o;
  o.push_back("phase", p.phase);
  o.push_back("progress", static_cast<std::uint64_t>(p.progress));
  o.push_back("currentFile", p.current_file ? json::Value(*p.current_file) : json::Value(nullptr));
  o.push_back("totalBytes", p.total_bytes);
  o.push_back("transferredBytes", p.transferred_bytes);
  o.push_back("error", p.error ? json::Value(*p.error) : json::Value(nullptr));
  return o;
}

TreeCopy::TreeCopy(fs::path source, fs::path target, LeftOut left_out, const std::atomic<bool>& cancel,
                   std::uint64_t total, ProgressSink sink)
    : source_(std::move(source)),
      target_(std::move(target)),
      left_out_(std::move(left_out)),
      cancel_(cancel),
      total_(total),
      sink_(std::move(sink)),
      // The first report sends an event at once.
      last_event_(std::chrono::steady_clock::now() - kEventInterval),
      buffer_(kChunk) {}

// The walk starts with an empty relative path, which is what makes copy_folder record top-level
// names into created_.
std::expected<void, CopyFailure> TreeCopy::copy() { return copy_folder(source_, target_, ""); }

std::expected<void, CopyFailure> TreeCopy::copy_folder(const fs::path& from, const fs::path& to,
                                                        const std::string& relative) {
  auto failed = [](std::string text) { return std::unexpected(CopyFailure{CopyFailure::Kind::Failed, std::move(text)}); };
  auto cancelled = [] { return std::unexpected(CopyFailure{CopyFailure::Kind::Cancelled, "Operation cancelled"}); };
  // Cancellation is checked on entry to each folder and before each of its entries.
  if (cancel_.load()) return cancelled();
  struct stat st {};
  // A source folder that vanished or can't be stat'ed is skipped as a success.
  if (::stat(from.c_str(), &st) != 0) return {};
  // A folder already on the current walk is reached through a link cycle: cut it.
  const std::pair<std::uint64_t, std::uint64_t> key{st.st_dev, st.st_ino};
  // The cycle is detected before the target folder is made, so a cut cycle still leaves the empty
  // folder that compare_folders expects.
  const bool cycle = !on_walk_.insert(key).second;
  std::error_code ec;
  // An injected Folder fault stands in for the real create and is counted once per folder, the
  // target root first.
  if (auto injected = injected_failure(testing::TargetWrite::Folder)) ec.assign(*injected, std::system_category());
  else fs::create_directories(to, ec);
  if (ec) return failed(fmt::format("Failed to create directory {}: {}", to.string(), ec.message()));
  if (cycle) return {};
  fs::directory_iterator it(from, ec);
  if (ec) return failed(fmt::format("Failed to read directory {}: {}", from.string(), ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (cancel_.load()) return cancelled();
    if (ec) return failed(fmt::format("Failed to read entry: {}", ec.message()));
    const fs::path entry = it->path();
    if (!entry.has_filename()) return failed("No file name");
    const std::string name = entry.filename().string();
    const std::string entry_relative = join(relative, name);
    if (left_out_.contains(entry_relative)) continue;
    // Recorded before the entry is copied, so a failure partway through still leaves the name for
    // remove_created_entries to delete.
    if (relative.empty()) created_.push_back(name);
    struct stat es {};
    // stat follows links, so a link to a folder is copied as a folder and a link to a file as that
    // file's bytes. An entry that stat can't read goes to copy_file, which reports the open error.
    const bool known = ::stat(entry.c_str(), &es) == 0;
    if (known && S_ISDIR(es.st_mode)) {
      auto copied = copy_folder(entry, to / name, entry_relative);
      if (!copied) return copied;
      continue;
    }
    auto copied = copy_file(entry, to / name, name, entry_relative);
    if (!copied) return copied;
    std::lock_guard lock(progress_mutex_);
    // The size from stat is added to copied_, and file_copied_ is reset, so transferred = copied_
    // + file_copied_ does not count the file twice.
    copied_ += known ? static_cast<std::uint64_t>(es.st_size) : 0;
    file_copied_ = 0;
  }
  on_walk_.erase(key);
  return {};
}

std::expected<void, CopyFailure> TreeCopy::copy_file(const fs::path& from, const fs::path& to, const std::string& name,
                                                      const std::string& relative) {
  const std::string shown = text::utf8_lossy(name);
  {
    std::lock_guard lock(progress_mutex_);
    current_file_ = shown;
    file_copied_ = 0;
  }
  auto failed = [&](int number) {
    return std::unexpected(CopyFailure{CopyFailure::Kind::Failed,
                                       fmt::format("Failed to copy {}: {}", debug_name(shown), os_error(number))});
  };
  // The size from fstat after opening bounds progress and gates the loop. Reading stops only at
  // end of file, so a file that grew after the fstat is copied and hashed in full.
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return failed(errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return failed(errno);
  const auto length = static_cast<std::uint64_t>(st.st_size);
  if (auto injected = injected_failure(testing::TargetWrite::File)) return failed(*injected);
  // O_NOFOLLOW refuses to write through a link already at the target name, and O_TRUNC replaces an
  // existing file's contents. Mode 0666 is reduced by the process umask.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (out.fd < 0) return failed(errno);
  Digest digest;
  // An empty file never enters the loop, so it sends its single progress report here.
  if (length == 0) report_copy_progress(0, 0);
  std::uint64_t done = 0;
  while (length > 0) {
    const ssize_t n = ::read(in.fd, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    if (auto injected = injected_failure(testing::TargetWrite::Bytes)) return failed(*injected);
    if (auto written = write_all(out.fd, buffer_.data(), static_cast<std::size_t>(n)); !written) {
      return std::unexpected(CopyFailure{CopyFailure::Kind::Failed,
                                         fmt::format("Failed to copy {}: {}", debug_name(shown), written.error())});
    }
    // The digest covers exactly the bytes written, which verify later re-hashes from the target.
    digest.add(buffer_.data(), static_cast<std::size_t>(n));
    done += static_cast<std::uint64_t>(n);
    report_copy_progress(done, length);
  }
  // A volume that runs out of space may report it only when the file closes.
  const bool closed = ::close(std::exchange(out.fd, -1)) == 0;
  // errno is saved straight after close, before the injection check can change it.
  const int close_error = errno;
  if (auto injected = injected_failure(testing::TargetWrite::Close)) return failed(*injected);
  if (!closed) return failed(close_error);
  // Keyed by the path relative to the source root, which verify joins onto target_.
  digests_[relative] = digest.finish();
  return {};
}

// Called after each chunk; it takes the progress lock itself.
void TreeCopy::report_copy_progress(std::uint64_t file_copied, std::uint64_t file_length) {
  std::lock_guard lock(progress_mutex_);
  file_copied_ = file_copied;
  send_locked(false);
  // Only files longer than one chunk are logged, so small files never produce debug lines.
  if (file_length > kChunk && file_copied % kDebugStep == 0 && file_copied > 0) {
    log::debug(kTarget, "Copying {}: {}/{}", debug_name(current_file_), file_copied, file_length);
  }
}

// Requires progress_mutex_ to be held. An unforced event within 100 ms of the last one is dropped,
// and last_event_ moves only when an event is actually sent.
void TreeCopy::send_locked(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_event_ < kEventInterval) return;
  last_event_ = now;
  DataMoveProgress p;
  p.total_bytes = total_;
  if (verifying_) {
    p.phase = "verifying";
    // Verification is reported as a fixed 95 percent, with every byte counted as transferred.
    p.progress = 95;
    p.transferred_bytes = total_;
  } else {
    const std::uint64_t transferred = copied_ + file_copied_;
    // Rounded down: 30 of 200 bytes gives 15. A total of zero reports 100, and the clamp keeps
    // values above 100 within the uint8 range.
    const double percent = total_ == 0 ? 100.0 : std::floor(double(transferred) / double(total_) * 100.0);
    p.phase = "copying";
    p.progress = static_cast<std::uint8_t>(std::clamp(percent, 0.0, 255.0));
    p.current_file = current_file_;
    p.transferred_bytes = transferred;
  }
  if (sink_) sink_(p);
}

// Called by ProgressTicker every 50 ms, so the current figures still go out while a single long
// read or write sends nothing itself.
void TreeCopy::tick() {
  std::lock_guard lock(progress_mutex_);
  send_locked(false);
}

// Forced, so the switch to verifying is sent even within the throttle interval.
void TreeCopy::start_verifying() {
  std::lock_guard lock(progress_mutex_);
  verifying_ = true;
  send_locked(true);
}

std::uint64_t TreeCopy::copied_bytes() const {
  std::lock_guard lock(progress_mutex_);
  return copied_;
}

// syncfs on a descriptor of the target folder flushes the whole file system that holds it.
Status TreeCopy::flush_to_disk() {
  if (auto injected = injected_failure(testing::TargetWrite::Flush)) {
    return fail(fmt::format("Failed to flush the copy to disk: {}", os_error(*injected)));
  }
  Fd dir(::open(target_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0 || ::syncfs(dir.fd) != 0) return fail(fmt::format("Failed to flush the copy to disk: {}", os_error(errno)));
  return {};
}

// Checks run cheapest first. A structural or ordinary-file mismatch gives Differs, a critical-file
// mismatch gives CriticalDiffers, and a read error while hashing returns an error instead of a
// verdict.
Result<TreeCopy::Verdict> TreeCopy::verify() {
  if (!verify_directory_copy(source_, target_, left_out_)) return Verdict::Differs;
  PLIXTA_TRY(bool critical_same, verify_critical_checksums(source_, target_));
  if (!critical_same) return Verdict::CriticalDiffers;
  for (const auto& [relative, expected] : digests_) {
    // Critical files were already hashed on both sides by the previous step.
    if (is_critical(relative)) continue;
    PLIXTA_TRY(auto actual, hash_file(target_ / relative, buffer_));
    if (actual != expected) {
      log::error(kTarget, "Checksum mismatch for {}: source={}, dest={}", relative, hex(expected), hex(actual));
      return Verdict::Differs;
    }
  }
  return Verdict::Same;
}

// The thread starts in the constructor and wakes every 50 ms until stop_ is set. It releases its
// own mutex while tick takes the copy's lock, and the TreeCopy must outlive the ticker.
ProgressTicker::ProgressTicker(TreeCopy& copy)
    : thread_([this, &copy] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; })) {
          lock.unlock();
          copy.tick();
          lock.lock();
        }
      }) {}

// stop_ is set under the mutex so the wait predicate sees it, and the join happens before the
// members are destroyed.
ProgressTicker::~ProgressTicker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool verify_directory_copy(const fs::path& source, const fs::path& copy, const LeftOut& left_out) {
  WalkSet on_walk;
  return compare_folders(source, copy, left_out, "", on_walk);
}

// A critical file absent from the source is skipped. One present in the source but missing from
// the copy gives false without being hashed.
Result<bool> verify_critical_checksums(const fs::path& source, const fs::path& copy) {
  std::vector<char> buffer(kChunk);
  for (std::string_view name : kCriticalFiles) {
    struct stat st {};
    if (::stat((source / name).c_str(), &st) != 0) continue;
    if (::stat((copy / name).c_str(), &st) != 0) {
      log::error(kTarget, "Critical file missing after migration: {}", name);
      return false;
    }
    PLIXTA_TRY(auto a, hash_file(source / name, buffer));
    PLIXTA_TRY(auto b, hash_file(copy / name, buffer));
    if (a != b) {
      log::error(kTarget, "Checksum mismatch for {}: source={}, dest={}", name, hex(a), hex(b));
      return false;
    }
    log::debug(kTarget, "Checksum verified for {}: {}", name, hex(a));
  }
  return true;
}

Result<std::string> sha256_file_hex(const fs::path& path) {
  std::vector<char> buffer(kChunk);
  PLIXTA_TRY(auto digest, hash_file(path, buffer));
  return hex(digest);
}

// Removes only the named entries, never the target folder itself, so whatever else is at the
// target survives. A target that doesn't exist means nothing to do, and the first removal error
// stops the loop.
Status remove_created_entries(const fs::path& target, const std::vector<std::string>& names) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return {};
  for (const auto& name : names) {
    std::error_code ec;
    fs::remove_all(target / name, ec);
    if (ec) return fail(fmt::format("Failed to cleanup partial copy: {}", ec.message()));
  }
  log::info(kTarget, "Cleaned up partial copy at {}", target.string());
  return {};
}

// The source's top-level names minus left-out ones, checked as top-level relative paths. A listing
// error ends the loop quietly, so an unlistable source gives an empty list.
std::vector<std::string> entries_a_copy_makes(const fs::path& source, const LeftOut& left_out) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!left_out.contains(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace plixta::data_location
