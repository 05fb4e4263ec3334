#include "images/conversion.hpp"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "events/events.hpp"
#include "images/file_io.hpp"
#include "images/raster.hpp"
#include "logging/log.hpp"
#include "runtime/asio.hpp"
#include "runtime/data_location_gate.hpp"
#include "runtime/memory.hpp"
#include "runtime/runtime.hpp"
#include "security/validators.hpp"
#include "user_data/user_data.hpp"

namespace plixta::images {
namespace {

namespace asio = runtime::asio;

struct PendingSet {
  std::mutex mutex;
  std::unordered_multiset<std::string> names;
};

// The set and the permits are never destroyed: conversions still running on
// the blocking pool while the process exits go on using them.
PendingSet& pending_conversions() {
  static auto* set = new PendingSet;
  return *set;
}

runtime::AsyncSemaphore& conversion_permits() {
  static auto* permits = new runtime::AsyncSemaphore([] {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2u : n;
  }());
  return *permits;
}

// Queued conversions keep the picture that `save_image` decoded, so that it
// is not decoded a second time; beyond this many bytes of such pictures a
// queued conversion keeps only the stored bytes and decodes them when its
// turn comes, so a long burst of imports cannot pile up decoded pictures.
constexpr std::uint64_t kHeldPictureBudget = 256ull * 1024 * 1024;

std::atomic<std::uint64_t>& held_picture_bytes() {
  static std::atomic<std::uint64_t> bytes{0};
  return bytes;
}

std::uint64_t picture_bytes(const DecodedImage& picture) {
  return std::uint64_t(picture.width()) * picture.height() * picture.bands() * (picture.bits_per_sample() / 8);
}

// A share of the budget, taken for one held picture and given back with it.
class HeldPicture {
 public:
  HeldPicture() = default;
  // Keeps `picture` when the budget allows; answers false (keeping nothing) when not.
  bool hold(DecodedImage picture) {
    const std::uint64_t size = picture_bytes(picture);
    std::uint64_t held = held_picture_bytes().load(std::memory_order_relaxed);
    do {
      if (held + size > kHeldPictureBudget) return false;
    } while (!held_picture_bytes().compare_exchange_weak(held, held + size, std::memory_order_relaxed));
    picture_ = std::move(picture);
    size_ = size;
    return true;
  }
  const DecodedImage* picture() const { return picture_.pixels() ? &picture_ : nullptr; }
  void release() {
    picture_ = DecodedImage();
    held_picture_bytes().fetch_sub(std::exchange(size_, 0), std::memory_order_relaxed);
  }
  ~HeldPicture() { release(); }
  HeldPicture(const HeldPicture&) = delete;
  HeldPicture& operator=(const HeldPicture&) = delete;

 private:
  DecodedImage picture_;
  std::uint64_t size_ = 0;
};

// Removes the name when the task ends in any way, also when it is dropped.
// Two conversions of one name each hold their own mark.
struct PendingMarker {
  std::string name;
  explicit PendingMarker(std::string n) : name(std::move(n)) {
    std::lock_guard lock(pending_conversions().mutex);
    pending_conversions().names.insert(name);
  }
  ~PendingMarker() {
    std::lock_guard lock(pending_conversions().mutex);
    auto& names = pending_conversions().names;
    if (auto it = names.find(name); it != names.end()) names.erase(it);
  }
  PendingMarker(const PendingMarker&) = delete;
  PendingMarker& operator=(const PendingMarker&) = delete;
};

struct ConversionJob {
  std::unique_ptr<PendingMarker> marker;
  std::string image_id;
  std::string original_name;
  std::filesystem::path images_dir;
  std::string bytes;  // empty while the decoded picture is held
  HeldPicture picture;
  std::shared_ptr<events::Channel> events;
};

// The blocking job; anything it throws counts as a job that failed to join.
Result<std::string> conversion_work(ConversionJob& job) {
  try {
    runtime::LargeJobScope large_job;
    Result<std::string> outcome =
        job.picture.picture() ? write_webp_replacement(job.image_id, job.original_name, job.images_dir, *job.picture.picture())
                              : write_webp_replacement(job.image_id, job.original_name, job.images_dir, job.bytes);
    // The pictures go back before the permit does, so the next conversion
    // starts with this one's memory returned.
    job.picture.release();
    std::string().swap(job.bytes);
    return outcome;
  } catch (const std::exception& e) {
    return fail(std::string("conversion task failed to join: ") + e.what());
  } catch (...) {
    return fail("conversion task failed to join: unknown failure");
  }
}

// True while the job's images folder is still the active one. A data move
// (or a change of user) that came between the save and the conversion has
// taken the stored picture along; writing into the old folder would only
// point the board at a file the new location lacks.
bool folder_still_active(const ConversionJob& job) {
  auto active = user_data::images_dir();
  return active && *active == job.images_dir;
}

// Waits for a permit and for the data location to be free of a move, then
// converts on the blocking pool and reports. The permit is returned and the
// name unmarked before the log line and event.
void run_background_webp_conversion(std::shared_ptr<ConversionJob> job) {
  conversion_permits().async_acquire([job]() mutable {
    runtime::data_location_gate().when_shared([job](runtime::SharedGate::Hold hold) mutable {
      auto held = std::make_shared<runtime::SharedGate::Hold>(std::move(hold));
      runtime::spawn_blocking([job, held]() mutable {
        const bool active = folder_still_active(*job);
        Result<std::string> outcome = active ? conversion_work(*job) : Result<std::string>(std::string());
        if (!active) {
          job->picture.release();
          std::string().swap(job->bytes);
        }
        held->release();
        conversion_permits().release();
        job->marker.reset();
        if (!active) {
          log::info("images", "Background WebP conversion skipped for image {}: the data folder changed", job->image_id);
          return;
        }
        if (!outcome) {
          log::error("images", "Background WebP conversion failed for image {}: {}", job->image_id, outcome.error());
          return;
        }
        log::info("images", "Background WebP conversion completed for image {}", job->image_id);
        events::emit(job->events, "image-optimized", image_optimized_payload(job->image_id, job->original_name, *outcome));
      });
    });
  });
}

}  // namespace

json::Value image_optimized_payload(std::string_view image_id, std::string_view original_path,
                                    std::string_view optimized_path) {
  json::Object o;
  o.push_back("image_id", std::string(image_id));
  o.push_back("original_path", std::string(original_path));
  o.push_back("optimized_path", std::string(optimized_path));
  return o;
}

bool is_conversion_pending(std::string_view file_name) {
  std::lock_guard lock(pending_conversions().mutex);
  return pending_conversions().names.contains(std::string(file_name));
}

void start_background_conversion(const std::filesystem::path& images_dir, std::string image_id,
                                 PendingConversion pending, std::shared_ptr<events::Channel> events) {
  auto job = std::make_shared<ConversionJob>();
  job->events = std::move(events);
  job->marker = std::make_unique<PendingMarker>(pending.file_name);
  job->image_id = std::move(image_id);
  job->original_name = std::move(pending.file_name);
  job->images_dir = images_dir;
  if (!pending.decoded.pixels() || !job->picture.hold(std::move(pending.decoded))) job->bytes = std::move(pending.bytes);
  run_background_webp_conversion(std::move(job));
}

Result<std::string> write_webp_replacement(std::string_view image_id, std::string_view original_name,
                                           const std::filesystem::path& images_dir, std::string_view bytes) {
  PLIXTA_TRY(const DecodedImage decoded, decode_image_bytes(bytes));
  return write_webp_replacement(image_id, original_name, images_dir, decoded);
}

Result<std::string> write_webp_replacement(std::string_view image_id, std::string_view original_name,
                                           const std::filesystem::path& images_dir, const DecodedImage& picture) {
  PLIXTA_TRY(const std::string webp, encode_webp(picture, kWebpQuality));
  const std::string name = fmt::format("{}.{}", image_id, "webp");
  PLIXTA_TRY(const auto path, security::ensure_within_directory(images_dir, images_dir / name));
  if (auto ec = write_file_in_place(path, webp)) return fail("Failed to write optimized image: " + ec.message());
  if (name == original_name) return name;

  const auto original = images_dir / std::string(original_name);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(original, ec)) || std::filesystem::exists(original, ec)) {
    if (!std::filesystem::remove(original, ec) && ec) {
      log::warn("images", "Failed to remove original file after optimization: {}", ec.message());
    }
  }
  return name;
}

}  // namespace plixta::images
