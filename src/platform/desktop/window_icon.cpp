/*
 * Decodes the PNG embedded between plixta_window_icon_begin and plixta_window_icon_end, scaled to
 * a square of the system's large-icon size, and installs it as the default icon for windows.
 * load_icon owns the loader and returns one pixbuf reference, which install_default_window_icon
 * drops after handing the icon to GTK; any failure is logged as a warning and the windows keep no
 * default icon.
 */
#include "platform/desktop/window_icon.hpp"

#include <gtk/gtk.h>

#include <cstddef>
#include <string>

#include "logging/log.hpp"
#include "util/result.hpp"

extern "C" const unsigned char plixta_window_icon_begin[];
extern "C" const unsigned char plixta_window_icon_end[];

namespace plixta::platform::desktop {
namespace {

constexpr std::string_view kTarget = "platform::desktop";

// The system's large-icon size; a size that is not positive counts as 32.
int large_icon_size() {
  // Only the width is used because load_icon asks for a square. A failed lookup, or a size of zero
  // or less, gives 32.
  int width = 0;
  int height = 0;
  if (!gtk_icon_size_lookup(GTK_ICON_SIZE_DIALOG, &width, &height) || width <= 0 || height <= 0) return 32;
  return width;
}

Result<GdkPixbuf*> load_icon(int size) {
  const auto length = static_cast<std::size_t>(plixta_window_icon_end - plixta_window_icon_begin);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return fail("the PNG loader is missing");
  gdk_pixbuf_loader_set_size(loader, size, size);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, plixta_window_icon_begin, length, &error);
  // The error pointer goes to close only when write succeeded, so a GError already set by write is
  // never passed in a second time.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  if (!written || !closed) {
    std::string message = error != nullptr ? error->message : "the icon could not be decoded";
    if (error != nullptr) g_error_free(error);
    g_object_unref(loader);
    return fail(std::move(message));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf == nullptr) {
    g_object_unref(loader);
    return fail("the icon holds no image");
  }
  // The pixbuf belongs to the loader, so it takes its own reference before the loader is released;
  // the caller owns that reference.
  g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

void install_default_window_icon() {
  auto icon = load_icon(large_icon_size());
  if (!icon) {
    log::warn(kTarget, "failed to load the default window icon from the application icon resource: {}", icon.error());
    return;
  }
  gtk_window_set_default_icon(*icon);
  g_object_unref(*icon);
}

}  // namespace plixta::platform::desktop
