/*
 * Keeps the faults a test set for the move target in one process-wide record behind a mutex. The
 * testing setters overwrite it, while the move's writes and its free-space measurement query it.
 * The record is allocated once and never deleted, so it stays usable during static destruction.
 */
#include "data_location/target_faults.hpp"

#include <mutex>

namespace plixta::data_location {
namespace {

struct Faults {
  std::mutex mutex;
  std::optional<testing::TargetWrite> write;
  int error_number = 0;
  int left_to_succeed = 0;
  std::optional<std::expected<std::uint64_t, int>> free_space;
};
Faults& faults() {
  static auto* f = new Faults;
  return *f;
}

}  // namespace

// Only writes of the configured kind consume the count. With after = 2, the first two matching
// calls return nothing and every later one returns error_number until the fault is reset.
std::optional<int> injected_failure(testing::TargetWrite write) {
  Faults& f = faults();
  std::lock_guard lock(f.mutex);
  // With no fault set, write is empty and never equals a real kind, so nothing is injected.
  if (f.write != write) return std::nullopt;
  if (f.left_to_succeed > 0) {
    --f.left_to_succeed;
    return std::nullopt;
  }
  return f.error_number;
}

std::optional<std::expected<std::uint64_t, int>> injected_free_space() {
  Faults& f = faults();
  std::lock_guard lock(f.mutex);
  return f.free_space;
}

namespace testing {

void fail_target_write(std::optional<TargetWrite> write, int error_number, int after) {
  Faults& f = faults();
  std::lock_guard lock(f.mutex);
  f.write = write;
  f.error_number = error_number;
  f.left_to_succeed = after;
}

void free_space_reads(std::optional<std::expected<std::uint64_t, int>> answer) {
  Faults& f = faults();
  std::lock_guard lock(f.mutex);
  f.free_space = answer;
}

}  // namespace testing
}  // namespace plixta::data_location
