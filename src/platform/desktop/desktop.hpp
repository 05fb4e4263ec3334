#pragma once
// The desktop shell: one GTK window "main" holding a web view that shows the
// embedded page at plixta://localhost/ and carries its commands over the
// ipc: scheme. GTK-free header; all toolkit code stays in the .cpp
// files of this folder.
#include <memory>

#include "platform/host.hpp"
#include "platform/services.hpp"

namespace plixta::platform::desktop {

// Name of the core event that carries file drags over the web view. Payload:
// {"type": "enter"|"over"|"drop"|"leave", "paths": [absolute paths] (enter and
// drop), "position": {"x", "y"} (enter, over and drop; web-view pixels)}.
inline constexpr const char* kDragDropEvent = "drag-drop";

// Runs the shell until the window is closed or `request_exit` is called, and
// answers the process exit code. Initialises GTK itself; answers 1 without a
// display.
int run_desktop(int argc, char** argv, const HostHooks& hooks);

// Ends the running shell with `code` (from any thread): the window closes
// without a close request, the exit event is delivered and run_desktop
// answers `code`.
void request_exit(int code);

// Asks the main window to close as its close button does (from any thread):
// the close request is delivered and the page saves first.
void request_close();

// The clipboard, dialogs and opener of the desktop (GTK). Usable from any
// thread once run_desktop has initialised GTK; calls made earlier wait on the
// event loop. Dialogs are transient for the main window while it exists.
Services desktop_services();

}  // namespace plixta::platform::desktop
