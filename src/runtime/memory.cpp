#include "runtime/memory.hpp"

#include <malloc.h>

#include <atomic>

namespace plixta::runtime {
namespace {

// Two pools keep most allocations from contending while bounding what idle
// pools can hold; picture buffers above the mapping threshold are mapped and
// unmapped on their own, so they never stay in a pool. A fixed threshold also
// stops the allocator from raising it after the first large free.
constexpr int kArenaCount = 2;
constexpr int kMapThresholdBytes = 256 * 1024;

std::atomic<int>& running_large_jobs() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace

void bound_allocator_pools() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, kArenaCount);
  mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
#endif
}

LargeJobScope::LargeJobScope() { running_large_jobs().fetch_add(1, std::memory_order_relaxed); }

LargeJobScope::~LargeJobScope() {
  if (running_large_jobs().fetch_sub(1, std::memory_order_acq_rel) != 1) return;
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace plixta::runtime
