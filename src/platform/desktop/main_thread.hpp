#pragma once
// Hands work to the GTK thread from any thread, keeping the order in which it
// was posted. Closures always run later, from the event loop, never inline.
#include <functional>

namespace plixta::platform::desktop {

void post_to_main(std::function<void()> work);
bool on_main_thread();
// Marks the calling thread as the GTK thread (run_desktop does this).
void adopt_main_thread();

}  // namespace plixta::platform::desktop
