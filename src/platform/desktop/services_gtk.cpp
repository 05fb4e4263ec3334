// Clipboard, file dialogs and opener on GTK. Every entry point hops to the
// GTK thread; answers are delivered from there.
#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <memory>
#include <string>

#include "platform/desktop/desktop.hpp"
#include "platform/desktop/main_thread.hpp"
#include "platform/desktop/shell_state.hpp"

namespace plixta::platform::desktop {

namespace {

// Uses the CLIPBOARD selection that copy and paste go through, not the PRIMARY selection.
GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// ---- clipboard ----------------------------------------------------------------

// Straight RGBA rows without padding, whatever the pixbuf's layout.
ClipboardImage rgba_of(GdkPixbuf* pixbuf) {
  ClipboardImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  char* out = image.rgba.data();
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const guchar* p = pixels + static_cast<std::size_t>(row) * stride;
    // Each output row starts at row × rowstride, so source padding is skipped. Each pixel takes
    // `channels` source bytes, and a pixbuf without alpha gets 255 as its fourth byte: a 2×1 RGB
    // pixbuf with rowstride 8 gives R G B 255 R G B 255.
    for (std::uint32_t col = 0; col < image.width; ++col, p += channels) {
      *out++ = static_cast<char>(p[0]);
      *out++ = static_cast<char>(p[1]);
      *out++ = static_cast<char>(p[2]);
      *out++ = static_cast<char>(alpha ? p[3] : 255);
    }
  }
  return image;
}

// Each method posts its work to the GTK thread with post_to_main, so the answer or done callback
// runs there, not on the caller's thread.
class GtkClipboardService final : public Clipboard {
 public:
  void read_text(Answer<std::optional<std::string>> answer) override {
    post_to_main([answer = std::move(answer)]() mutable {
      // The answer moves to the heap because GTK's C callback carries only a gpointer. The
      // callback wraps it in a unique_ptr, calls it once and frees it.
      auto* box = new Answer<std::optional<std::string>>(std::move(answer));
      gtk_clipboard_request_text(
          system_clipboard(),
          [](GtkClipboard*, const gchar* text, gpointer data) {
            // GTK passes a null text when no text could be retrieved, and that becomes nullopt.
            std::unique_ptr<Answer<std::optional<std::string>>> a(static_cast<Answer<std::optional<std::string>>*>(data));
            (*a)(text ? std::optional<std::string>(text) : std::nullopt);
          },
          box);
    });
  }

  void write_text(std::string text, Done done) override {
    post_to_main([text = std::move(text), done = std::move(done)] {
      gtk_clipboard_set_text(system_clipboard(), text.data(), static_cast<gint>(text.size()));
      // Setting the clipboard reports no failure here, so done receives success.
      done({});
    });
  }

  void read_image(Answer<std::optional<ClipboardImage>> answer) override {
    post_to_main([answer = std::move(answer)]() mutable {
      // Same heap-box ownership as read_text: the unique_ptr inside the callback frees it.
      auto* box = new Answer<std::optional<ClipboardImage>>(std::move(answer));
      gtk_clipboard_request_image(
          system_clipboard(),
          [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
            std::unique_ptr<Answer<std::optional<ClipboardImage>>> a(static_cast<Answer<std::optional<ClipboardImage>>*>(data));
            // A null pixbuf, meaning no usable image on the clipboard, is answered as nullopt
            // rather than as an error.
            if (pixbuf == nullptr) {
              (*a)(std::optional<ClipboardImage>());
              return;
            }
            (*a)(std::optional<ClipboardImage>(rgba_of(pixbuf)));
          },
          box);
    });
  }

  void write_image(ClipboardImage image, Done done) override {
    // Checked on the caller's thread before any hop, so a bad image fails at once. A 2×3 image
    // needs exactly 24 bytes, and a zero width or height is refused.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
      done(fail("Failed to write image to clipboard: the pixel data does not match the size"));
      return;
    }
    post_to_main([image = std::move(image), done = std::move(done)] {
      // g_bytes_new copies the pixels, and the pixbuf keeps its own reference to the bytes, so
      // dropping ours right after is enough.
      GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
      // A rowstride of width × 4 matches the packed layout that rgba_of produces and the size
      // check above requires.
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                    static_cast<int>(image.height), static_cast<int>(image.width * 4));
      g_bytes_unref(bytes);
      gtk_clipboard_set_image(system_clipboard(), pixbuf);
      g_object_unref(pixbuf);
      done({});
    });
  }
};

// ---- dialogs ----------------------------------------------------------------------

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  // Creates one GtkFileFilter for each entry, accepting any of that entry's extensions.
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      std::string pattern = "*.";
      // Letters become bracket pairs so the glob matches both cases: "png" gives "*.[pP][nN][gG]".
      for (char c : ext) {  // extensions match in either case
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
          pattern += '?';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// A directory path only sets the folder. A file path sets its folder if that exists, then sets the
// file name when saving or the selection when opening.
void preset_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  if (!path || path->empty()) return;
  if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  // For "/tmp/a.txt", dirname is "/tmp" and basename is "a.txt". Both strings are owned here and
  // freed at the end.
  gchar* folder = g_path_get_dirname(path->c_str());
  gchar* name = g_path_get_basename(path->c_str());
  if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  // When saving, the name is suggested even if no such file exists; when opening, only an existing
  // file is selected.
  if (saving) {
    gtk_file_chooser_set_current_name(chooser, name);
  } else if (g_file_test(path->c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_select_filename(chooser, path->c_str());
  }
  g_free(folder);
  g_free(name);
}

// Heap holder for the response callback, because GObject signal data is a plain pointer.
struct DialogRun {
  std::function<void(GtkNativeDialog*, gint)> on_response;
};

void run_dialog(GtkFileChooserNative* dialog, std::function<void(GtkNativeDialog*, gint)> on_response) {
  auto* run = new DialogRun{std::move(on_response)};
  // The unary plus turns the captureless lambda into a function pointer for G_CALLBACK. The
  // handler frees the DialogRun and drops the dialog's reference, so each dialog lives until its
  // first response.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<DialogRun> r(static_cast<DialogRun*>(data));
                     r->on_response(d, response);
                     g_object_unref(d);
                   }),
                   run);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

class GtkDialogService final : public Dialogs {
 public:
  void open(OpenDialogOptions options, Answer<std::optional<std::vector<std::string>>> answer) override {
    post_to_main([options = std::move(options), answer = std::move(answer)]() mutable {
      // A directory request switches to folder selection. An empty title passes null, so the
      // dialog uses its default title.
      const GtkFileChooserAction action =
          options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          options.title.empty() ? nullptr : options.title.c_str(), main_gtk_window(), action, nullptr, nullptr);
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_select_multiple(chooser, options.multiple);
      gtk_file_chooser_set_local_only(chooser, TRUE);
      add_filters(chooser, options.filters);
      preset_path(chooser, options.default_path, false);
      run_dialog(dialog, [answer = std::move(answer)](GtkNativeDialog* d, gint response) {
        // Any response other than accept, such as cancelling or closing the dialog, answers
        // nullopt.
        if (response != GTK_RESPONSE_ACCEPT) {
          answer(std::optional<std::vector<std::string>>());
          return;
        }
        std::vector<std::string> paths;
        // The list and its strings are ours. Each string is copied into paths before
        // g_slist_free_full frees them all.
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
        for (GSList* n = names; n != nullptr; n = n->next) {
          paths.emplace_back(static_cast<const char*>(n->data));
        }
        g_slist_free_full(names, g_free);
        answer(std::optional<std::vector<std::string>>(std::move(paths)));
      });
    });
  }

  void save(SaveDialogOptions options, Answer<std::optional<std::string>> answer) override {
    post_to_main([options = std::move(options), answer = std::move(answer)]() mutable {
      GtkFileChooserNative* dialog =
          gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), main_gtk_window(),
                                      GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      // The dialog asks before replacing an existing file, so an accepted answer has already been
      // confirmed.
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      gtk_file_chooser_set_local_only(chooser, TRUE);
      add_filters(chooser, options.filters);
      preset_path(chooser, options.default_path, true);
      run_dialog(dialog, [answer = std::move(answer)](GtkNativeDialog* d, gint response) {
        if (response != GTK_RESPONSE_ACCEPT) {
          answer(std::optional<std::string>());
          return;
        }
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
        std::optional<std::string> path;
        // An accepted dialog can still yield no filename, and that is answered as nullopt.
        if (name != nullptr) path = std::string(name);
        g_free(name);
        answer(std::move(path));
      });
    });
  }
};

// ---- opener -------------------------------------------------------------------------

void launch_uri(std::string uri, Done done, std::string what) {
  // Launches the default handler for the URI asynchronously. `what` prefixes any error, giving for
  // example "Failed to open URL: " followed by GLib's message.
  struct Pending {
    Done done;
    std::string what;
  };
  // Owned by the completion callback, which frees it through the unique_ptr on either outcome.
  auto* pending = new Pending{std::move(done), std::move(what)};
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          std::string text = p->what + ": " + (error ? error->message : "unknown error");
          g_clear_error(&error);
          p->done(fail(std::move(text)));
          return;
        }
        p->done({});
      },
      pending);
}

std::optional<std::string> file_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::string out(uri);
  g_free(uri);
  return out;
}

class GtkOpenerService final : public Opener {
 public:
  void open_url(std::string url, Done done) override {
    post_to_main([url = std::move(url), done = std::move(done)]() mutable {
      launch_uri(std::move(url), std::move(done), "Failed to open URL");
    });
  }

  void open_path(std::string path, Done done) override {
    post_to_main([path = std::move(path), done = std::move(done)]() mutable {
      auto uri = file_uri(path);
      if (!uri) {
        done(fail("Failed to open path: not an absolute path"));
        return;
      }
      launch_uri(std::move(*uri), std::move(done), "Failed to open path");
    });
  }

  // Asks the desktop's file manager to select the item; without one, opens
  // the containing folder.
  void reveal_path(std::string path, Done done) override {
    // The Reveal record passes through on_bus and on_shown as raw callback data, and each step
    // takes ownership with a unique_ptr.
    post_to_main([path = std::move(path), done = std::move(done)]() mutable {
      auto uri = file_uri(path);
      if (!uri) {
        done(fail("Failed to reveal path: not an absolute path"));
        return;
      }
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Reveal{std::move(path), std::move(*uri), std::move(done)});
    });
  }

 private:
  // Holds the original path for the fallback, its URI for ShowItems, and the pending done.
  struct Reveal {
    std::string path;
    std::string uri;
    Done done;
  };

  // Opens the parent folder of the path, so "/srv/doc.txt" opens "/srv"; launch_uri calls done.
  static void open_folder(std::unique_ptr<Reveal> r) {
    gchar* folder = g_path_get_dirname(r->path.c_str());
    auto folder_uri = file_uri(folder);
    g_free(folder);
    if (!folder_uri) {
      r->done(fail("Failed to reveal path: no folder"));
      return;
    }
    launch_uri(std::move(*folder_uri), std::move(r->done), "Failed to reveal path");
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> r(static_cast<Reveal*>(data));
    // A bus failure is not reported; it only selects the fallback.
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) {
      open_folder(std::move(r));
      return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", r->uri.c_str());
    // ShowItems gets an array with the one URI and an empty startup id, and times out after 5000
    // ms. r.release() hands ownership to on_shown.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_shown, r.release());
    g_object_unref(bus);
  }

  static void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> r(static_cast<Reveal*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    // A missing service, an error reply or the timeout all fall back to opening the folder.
    if (reply == nullptr) {
      open_folder(std::move(r));
      return;
    }
    g_variant_unref(reply);
    r->done({});
  }
};

}  // namespace

// Builds the three GTK services. The pin check runs each time it is called, so it sees whichever
// display is open at that moment.
Services desktop_services() {
  Services services{std::make_shared<GtkClipboardService>(), std::make_shared<GtkDialogService>(),
                    std::make_shared<GtkOpenerService>()};
  // A Wayland compositor decides the stacking itself and ignores keep-above.
  services.pin_unsupported_reason = []() -> std::optional<std::string> {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) return std::string("wayland");
#endif
    return std::nullopt;
  };
  return services;
}

}  // namespace plixta::platform::desktop
