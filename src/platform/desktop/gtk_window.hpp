#pragma once
// platform::Window over a GtkWindow. Bounds are the outer (frame) position
// with the inner (client) size, in GDK's logical pixels. Every method runs on
// the GTK thread; after the GtkWindow is destroyed they do nothing and read
// as absent.
#include <gtk/gtk.h>

#include "platform/host.hpp"
#include "window_state/window_state.hpp"

namespace plixta::platform::desktop {

class GtkMainWindow final : public platform::Window, public window_state::MinimizeState {
 public:
  explicit GtkMainWindow(GtkWindow* window);
  ~GtkMainWindow() override;

  std::string label() const override { return "main"; }
  std::vector<MonitorInfo> monitors() const override;
  std::optional<WindowBounds> bounds() const override;
  bool is_maximized() const override;
  void set_bounds(const WindowBounds& bounds) override;
  void maximize() override;
  void center() override;
  void show() override;
  void focus() override;
  void set_always_on_top(bool on) override;
  bool is_minimized() const override;
  void unminimize() override;

  GtkWindow* gtk() const { return window_; }
  // Called from the window's "destroy" handler.
  void forget() { window_ = nullptr; }

 private:
  GdkWindowState state() const;
  GtkWindow* window_;
};

}  // namespace plixta::platform::desktop
