/*
 * Implements the main-window interface by forwarding each call to the wrapped GtkWindow. Every
 * method checks the pointer first, so after forget() the reads answer empty, zero or false and the
 * commands do nothing. Monitor data comes from the window's display, or from the default display
 * once the window is gone.
 */
#include "platform/desktop/gtk_window.hpp"

namespace plixta::platform::desktop {

GtkMainWindow::GtkMainWindow(GtkWindow* window) : window_(window) {}

GtkMainWindow::~GtkMainWindow() = default;

std::vector<MonitorInfo> GtkMainWindow::monitors() const {
  std::vector<MonitorInfo> out;
  // The default display lets monitors still be listed after forget() has cleared the window.
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  if (display == nullptr) return out;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == nullptr) continue;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    out.push_back(MonitorInfo{geometry.x, geometry.y, geometry.width, geometry.height,
                              static_cast<double>(gdk_monitor_get_scale_factor(monitor)), monitor == primary});
  }
  return out;
}

std::optional<WindowBounds> GtkMainWindow::bounds() const {
  if (window_ == nullptr) return std::nullopt;
  WindowBounds b;
  gtk_window_get_position(window_, &b.x, &b.y);
  gtk_window_get_size(window_, &b.width, &b.height);
  return b;
}

GdkWindowState GtkMainWindow::state() const {
  // An empty state reads as neither iconified nor anything else, so is_minimized answers false.
  if (window_ == nullptr) return GdkWindowState{};
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

bool GtkMainWindow::is_maximized() const {
  return window_ != nullptr && gtk_window_is_maximized(window_);
}

bool GtkMainWindow::is_minimized() const { return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0; }

void GtkMainWindow::set_bounds(const WindowBounds& b) {
  if (window_ == nullptr) return;
  // The origin is set again after the resize. A width or height of zero or less keeps the current
  // size and only moves the window.
  gtk_window_move(window_, b.x, b.y);
  if (b.width > 0 && b.height > 0) gtk_window_resize(window_, b.width, b.height);
  gtk_window_move(window_, b.x, b.y);
}

void GtkMainWindow::maximize() {
  if (window_ != nullptr) gtk_window_maximize(window_);
}

void GtkMainWindow::center() {
  // Only sets GTK's placement policy; GTK applies it when the window is next mapped.
  if (window_ != nullptr) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
}

void GtkMainWindow::show() {
  if (window_ != nullptr) gtk_widget_show_all(GTK_WIDGET(window_));
}

void GtkMainWindow::focus() {
  if (window_ != nullptr) gtk_window_present(window_);
}

void GtkMainWindow::set_always_on_top(bool on) {
  if (window_ != nullptr) gtk_window_set_keep_above(window_, on);
}

void GtkMainWindow::unminimize() {
  if (window_ != nullptr) gtk_window_deiconify(window_);
}

}  // namespace plixta::platform::desktop
