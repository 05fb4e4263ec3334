#pragma once
// How the process gives memory back. The C library's allocator keeps a pool
// per thread that ever allocated in parallel, and keeps freed memory inside
// those pools, so a burst of image work on many threads leaves the process
// holding hundreds of MiB it no longer uses. `bound_allocator_pools` caps the
// pools and lets large buffers go straight back to the system; a
// `LargeJobScope` around each large job hands the pools' free memory back
// once the last running large job ends.
namespace plixta::runtime {

// Call once at start, before any worker thread exists.
void bound_allocator_pools();

// Marks one large job (an image decode, encode or conversion) as running.
// When the last one of overlapping jobs ends, free memory is returned.
class LargeJobScope {
 public:
  LargeJobScope();
  ~LargeJobScope();
  LargeJobScope(const LargeJobScope&) = delete;
  LargeJobScope& operator=(const LargeJobScope&) = delete;
};

}  // namespace plixta::runtime
