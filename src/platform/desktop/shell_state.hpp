#pragma once
// The running shell's main GtkWindow, for dialogs that need a parent.
#include <gtk/gtk.h>

namespace plixta::platform::desktop {

// The main window while it exists, else null. GTK thread only.
GtkWindow* main_gtk_window();

}  // namespace plixta::platform::desktop
