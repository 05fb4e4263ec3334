/*
 * Queues closures under a mutex and keeps at most one idle drain scheduled on the default GLib
 * context. The drain runs the whole batch in posting order on the loop's thread.
 */
#include "platform/desktop/main_thread.hpp"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace plixta::platform::desktop {

namespace {

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
bool drain_scheduled = false;
std::thread::id main_id;

gboolean drain(gpointer) {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue_mutex);
    // Swapping under the lock lets the closures run unlocked, so they may post more work, which
    // lands in a new batch.
    batch.swap(queue);
    drain_scheduled = false;
  }
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> work) {
  std::lock_guard lock(queue_mutex);
  queue.push_back(std::move(work));
  if (drain_scheduled) return;
  drain_scheduled = true;
  // Attached to the default context, which the GTK loop runs; thread-safe.
  g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

bool on_main_thread() { return std::this_thread::get_id() == main_id; }

void adopt_main_thread() { main_id = std::this_thread::get_id(); }

}  // namespace plixta::platform::desktop
