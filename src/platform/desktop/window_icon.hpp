#pragma once
// The default window icon, carried inside the executable (icons/plixta-256.png
// embedded at build time). A failure to load it is logged as a warning and the
// window goes on without an icon of its own.
namespace plixta::platform::desktop {

// Sets the default icon of every window; call after GTK is initialised.
void install_default_window_icon();

}  // namespace plixta::platform::desktop
