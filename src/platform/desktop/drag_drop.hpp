#pragma once
// File drags over the web view become core events (kDragDropEvent): the
// shell takes over drags that carry file URIs, so the page learns the
// absolute paths; every other drag is left to the web view.
// Dropped paths join `scope`, so the page may read them.
#include <gtk/gtk.h>

#include <memory>

#include "events/events.hpp"
#include "platform/shell/file_scope.hpp"

namespace plixta::platform::desktop {

void attach_file_drops(GtkWidget* web_view, std::shared_ptr<events::Channel> events,
                       std::shared_ptr<shell::FileReadScope> scope);

}  // namespace plixta::platform::desktop
