#pragma once
// File drags over the web view become core events (kDragDropEvent): the
// shell takes over drags that carry file URIs, so the page learns the
// absolute paths; every other drag is left to the web view.
#include <gtk/gtk.h>

namespace plixta::platform::desktop {

void attach_file_drops(GtkWidget* web_view);

}  // namespace plixta::platform::desktop
