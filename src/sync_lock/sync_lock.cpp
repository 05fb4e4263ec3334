/*
 * Returns one function-local static lock, built on first call and shared process-wide.
 */
#include "sync_lock/sync_lock.hpp"

namespace plixta::sync_lock {

runtime::AsyncMutex& sync_in_progress() {
  static runtime::AsyncMutex lock;
  return lock;
}

}  // namespace plixta::sync_lock
