#include "platform/desktop/desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "events/events.hpp"
#include "json/json.hpp"
#include "logging/log.hpp"
#include "platform/desktop/drag_drop.hpp"
#include "platform/desktop/gtk_window.hpp"
#include "platform/desktop/main_thread.hpp"
#include "platform/desktop/restart_budget.hpp"
#include "platform/desktop/schemes.hpp"
#include "platform/desktop/shell_state.hpp"
#include "platform/desktop/window_icon.hpp"

namespace plixta::platform::desktop {

namespace {

constexpr std::string_view kTarget = "platform::desktop";
constexpr int kInnerWidth = 800;
constexpr int kInnerHeight = 600;
// A page that never answers the flush before closing must not keep the window open.
constexpr guint kCloseFlushSeconds = 3;
// Runs the page's work before closing (the open editor, pending saves); a page
// without that hook answers at once.
constexpr std::string_view kCloseFlushScript =
    "const flush = window.__PLIXTA_BEFORE_CLOSE__; if (typeof flush === 'function') await flush(); return true;";

// A web process that keeps dying right after each reload (a broken graphics
// driver, say) gets a plain page instead of an endless reload loop.
constexpr std::size_t kWebProcessDeaths = 3;
constexpr auto kWebProcessDeathWindow = std::chrono::seconds(60);
// No script and no resources: it must show even when the app's page cannot.
constexpr const char* kDeadPageHtml =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Plixta</title></head>"
    "<body style=\"font-family: sans-serif; margin: 3em; max-width: 40em\">"
    "<h1>The page stopped working</h1>"
    "<p>The process that shows Plixta's page ended unexpectedly several times in a row, so the page is not "
    "loaded again.</p>"
    "<p>Restarting the application may help.</p></body></html>";

struct Shell {
  HostHooks hooks;
  GtkWindow* gtk_window = nullptr;
  WebKitWebView* view = nullptr;  // weak
  std::unique_ptr<GtkMainWindow> window;
  bool setup_done = false;
  std::vector<std::function<void()>> held;  // commands that arrived before the setup step returned
  int exit_code = 0;
  bool quitting = false;
  // Last geometry reported to the window-event handler.
  std::optional<WindowBounds> reported;
  bool reported_maximized = false;
  bool reported_minimized = false;
  guint geometry_source = 0;
  // A close held while the page saves what it has not saved yet.
  bool close_held = false;
  guint close_timer = 0;
  GCancellable* close_flush = nullptr;
  RestartBudget restarts{kWebProcessDeaths, kWebProcessDeathWindow};
};

Shell* shell = nullptr;

void notify(WindowEvent event) {
  if (shell == nullptr || !shell->window || !shell->hooks.on_window_event) return;
  shell->hooks.on_window_event(event, *shell->window);
}

// Configure and state events come in bursts; they are folded into one check
// on the next idle turn, when the window's state flags are up to date too.
gboolean report_geometry(gpointer) {
  shell->geometry_source = 0;
  auto now = shell->window->bounds();
  if (!now) return G_SOURCE_REMOVE;
  const bool maximized = shell->window->is_maximized();
  const bool minimized = shell->window->is_minimized();
  const bool first = !shell->reported.has_value();
  const bool resized = first || now->width != shell->reported->width || now->height != shell->reported->height ||
                       maximized != shell->reported_maximized || minimized != shell->reported_minimized;
  const bool moved = first || now->x != shell->reported->x || now->y != shell->reported->y;
  shell->reported = now;
  shell->reported_maximized = maximized;
  shell->reported_minimized = minimized;
  if (resized) notify(WindowEvent::Resized);
  if (moved) notify(WindowEvent::Moved);
  return G_SOURCE_REMOVE;
}

void schedule_geometry_report() {
  if (shell->geometry_source == 0) shell->geometry_source = g_idle_add(report_geometry, nullptr);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer) {
  schedule_geometry_report();
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer) {
  schedule_geometry_report();
  return FALSE;
}

void stop_close_flush() {
  if (shell->close_timer != 0) {
    g_source_remove(shell->close_timer);
    shell->close_timer = 0;
  }
  if (shell->close_flush != nullptr) {
    g_cancellable_cancel(shell->close_flush);
    g_clear_object(&shell->close_flush);
  }
}

void finish_close() {
  stop_close_flush();
  if (shell->gtk_window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell->gtk_window));
}

gboolean on_close_flush_timeout(gpointer) {
  shell->close_timer = 0;
  log::warn(kTarget, "The page did not finish saving within {} s; closing the window", kCloseFlushSeconds);
  finish_close();
  return G_SOURCE_REMOVE;
}

void on_close_flushed(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr && !cancelled) log::warn(kTarget, "The page's work before closing failed: {}", error->message);
  if (error != nullptr) g_error_free(error);
  // Cancelled: the window is already gone, or the fallback timer closed it.
  if (cancelled || shell == nullptr || shell->gtk_window == nullptr) return;
  finish_close();
}

// The window-state record is written as the close is asked for; the window
// itself stays until the page has committed its open editor and saved its
// pending edits (or the fallback timer runs out), since destroying it at
// once would drop what was typed but not yet saved.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
  if (shell->close_held) return TRUE;  // already closing
  notify(WindowEvent::CloseRequested);
  if (shell->view == nullptr) return FALSE;
  shell->close_held = true;
  shell->close_flush = g_cancellable_new();
  shell->close_timer = g_timeout_add_seconds(kCloseFlushSeconds, on_close_flush_timeout, nullptr);
  webkit_web_view_call_async_javascript_function(shell->view, kCloseFlushScript.data(),
                                                 static_cast<gssize>(kCloseFlushScript.size()), nullptr, nullptr,
                                                 nullptr, shell->close_flush, on_close_flushed, nullptr);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer) {
  if (shell->geometry_source != 0) {
    g_source_remove(shell->geometry_source);
    shell->geometry_source = 0;
  }
  stop_close_flush();
  shell->window->forget();
  shell->gtk_window = nullptr;
  gtk_main_quit();
}

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the application ended it";
  }
  return "of an unknown reason";
}

gboolean finish_close_now(gpointer) {
  if (shell != nullptr && shell->gtk_window != nullptr) finish_close();
  return G_SOURCE_REMOVE;
}

// The page's process ended under it: the window would otherwise keep a dead
// page that answers nothing, so the app's page is loaded again (a new process
// starts with it) and the user is back on their boards.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // asked for by the app itself
  log::warn(kTarget, "The page's web process ended because {}", termination_reason(reason));
  if (shell->quitting || shell->gtk_window == nullptr) return;
  if (shell->close_held) {
    // Nothing is left to save; the close goes on without waiting for the fallback.
    g_idle_add(finish_close_now, nullptr);
    return;
  }
  if (!shell->restarts.allows_restart(RestartBudget::Clock::now())) {
    log::error(kTarget, "The page's web process ended {} times within {} s; not loading the page again",
               kWebProcessDeaths, std::chrono::seconds(kWebProcessDeathWindow).count());
    webkit_web_view_load_html(view, kDeadPageHtml, nullptr);
    return;
  }
  log::info(kTarget, "Loading the page again");
  webkit_web_view_load_uri(view, kPageUrl);
}

bool opens_externally(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.size() > scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}

// A primary-button link click that asks for a new window, or is made with
// Ctrl or Shift (and neither Alt nor Super), opens web, mail and phone
// addresses with the default handler.
bool is_external_link_click(WebKitNavigationAction* action, WebKitPolicyDecisionType type) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  if (webkit_navigation_action_get_mouse_button(action) != 1) return false;
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  if ((modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) != 0) return false;
  return type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
         (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

// The page stays on our own origin: anything else would get the command channel.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string_view uri = webkit_uri_request_get_uri(request);
  if (is_external_link_click(action, type) && opens_externally(uri)) {
    webkit_policy_decision_ignore(decision);
    g_app_info_launch_default_for_uri_async(std::string(uri).c_str(), nullptr, nullptr, nullptr, nullptr);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (uri.starts_with(kPageUrl) || uri == kPageOrigin || uri == "about:blank")) {
    return FALSE;
  }
  log::warn(kTarget, "Blocked navigation to {}", uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void install_event_sink() {
  if (!shell->hooks.events) return;
  shell->hooks.events->connect([](std::string_view name, const json::Value& payload) {
    std::string script = "window.__PLIXTA__&&window.__PLIXTA__.dispatchEvent(";
    script += json::write_compact(json::Value(name));
    script += ',';
    json::append_compact(script, payload);
    script += ')';
    post_to_main([script = std::move(script)] {
      if (shell == nullptr || shell->view == nullptr) return;
      webkit_web_view_evaluate_javascript(shell->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  });
}

// Commands wait until the setup step has returned.
void gate(std::function<void()> dispatch) {
  if (shell->setup_done) {
    dispatch();
    return;
  }
  shell->held.push_back(std::move(dispatch));
}

gboolean run_setup(gpointer) {
  if (shell->hooks.setup) shell->hooks.setup(*shell->window);
  shell->setup_done = true;
  auto held = std::move(shell->held);
  shell->held.clear();
  for (auto& dispatch : held) dispatch();
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkWindow* main_gtk_window() { return shell ? shell->gtk_window : nullptr; }

void request_exit(int code) {
  post_to_main([code] {
    if (shell == nullptr || shell->quitting) return;
    shell->quitting = true;
    shell->exit_code = code;
    if (shell->gtk_window != nullptr) {
      gtk_widget_destroy(GTK_WIDGET(shell->gtk_window));
    } else {
      gtk_main_quit();
    }
  });
}

void request_close() {
  post_to_main([] {
    if (shell != nullptr && shell->gtk_window != nullptr) gtk_window_close(shell->gtk_window);
  });
}

int run_desktop(int argc, char** argv, const HostHooks& hooks) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("Could not open a display for the window\n", stderr);
    return 1;
  }
  adopt_main_thread();
  install_default_window_icon();
  auto state = std::make_unique<Shell>();
  shell = state.get();
  shell->hooks = hooks;

  shell->gtk_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(shell->gtk_window, "Plixta");
  gtk_window_set_default_size(shell->gtk_window, kInnerWidth, kInnerHeight);
  gtk_window_set_role(shell->gtk_window, "main");
  shell->window = std::make_unique<GtkMainWindow>(shell->gtk_window);

  WebKitWebContext* context = webkit_web_context_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("PLIXTA_DEVTOOLS") != nullptr);
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  shell->view = WEBKIT_WEB_VIEW(view_widget);
  g_object_add_weak_pointer(G_OBJECT(view_widget), reinterpret_cast<gpointer*>(&shell->view));
  register_schemes(context, shell->view, hooks, gate);
  attach_file_drops(view_widget, hooks.events, hooks.file_read_scope);
  gtk_container_add(GTK_CONTAINER(shell->gtk_window), view_widget);

  g_signal_connect(shell->gtk_window, "configure-event", G_CALLBACK(on_configure), nullptr);
  g_signal_connect(shell->gtk_window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
  g_signal_connect(shell->gtk_window, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(shell->gtk_window, "destroy", G_CALLBACK(on_destroy), nullptr);
  g_signal_connect(shell->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(shell->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

  install_event_sink();
  gtk_widget_realize(GTK_WIDGET(shell->gtk_window));  // exists, still hidden
  webkit_web_view_load_uri(shell->view, kPageUrl);
  g_idle_add(run_setup, nullptr);

  gtk_main();

  // What the user copied outlives the process when a clipboard manager runs.
  gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  notify(WindowEvent::Exit);
  if (shell->hooks.events) shell->hooks.events->connect(nullptr);
  const int code = shell->exit_code;
  shell = nullptr;
  g_object_unref(context);
  return code;
}

}  // namespace plixta::platform::desktop
