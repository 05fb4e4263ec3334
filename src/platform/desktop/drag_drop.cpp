/*
 * Turns GTK drag signals on the web view into drag-drop core events, but only for drags that offer
 * text/uri-list, and admits dropped paths into the file-read scope. One heap DropTracker per view
 * is shared by four handlers. Motion claims a new context and asks for the URI list. Data-received
 * turns that list into enter or drop. A leave is put off to an idle callback, so a drop that
 * follows it at once can cancel it. Drop asks for the list again and finishes the drag once the
 * data arrives. The tracker is stored as object data on the view and freed with it.
 */
#include "platform/desktop/drag_drop.hpp"

#include <string>
#include <vector>

#include "events/events.hpp"
#include "platform/shell/file_scope.hpp"
#include "json/value.hpp"
#include "platform/desktop/desktop.hpp"

namespace plixta::platform::desktop {

namespace {

// Idle means no drag is claimed. Entering means data was asked for on the first motion but enter
// is not yet sent. Inside means enter was sent, so motions emit over. Dropping means a drop
// arrived and the URI list is awaited.
enum class Phase { Idle, Entering, Inside, Dropping };

struct DropTracker {
  GdkDragContext* context = nullptr;  // the drag we own, not referenced: compared only
  Phase phase = Phase::Idle;
  int x = 0, y = 0;
  // Id of the idle source that will report a leave; 0 when none is pending, so the handlers can
  // cancel it or avoid adding a second one.
  guint leave_source = 0;
  std::shared_ptr<events::Channel> events;
  std::shared_ptr<shell::FileReadScope> scope;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Looks only at the offered targets and never at the data, so the check can run on every motion
// before any transfer.
bool carries_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

json::Value position(const DropTracker& tracker) {
  return json::Object{{"x", tracker.x}, {"y", tracker.y}};
}

void emit(const char* type, const DropTracker& tracker, const std::vector<std::string>* paths) {
  json::Object payload{{"type", type}};
  if (paths != nullptr) {
    json::Array list;
    for (const auto& p : *paths) list.emplace_back(p);
    payload.push_back("paths", std::move(list));
  }
  // Leave carries no position. Enter, over and drop use the last coordinates stored by on_motion
  // or on_drop.
  if (std::string_view(type) != "leave") payload.push_back("position", position(tracker));
  events::emit(tracker.events, kDragDropEvent, json::Value(std::move(payload)));
}

// Non-file URIs yield no filename and are skipped, so a drag of web links only gives an empty
// list.
std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return paths;
  for (gchar** u = uris; *u != nullptr; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);  // file: URIs only
    if (path != nullptr) paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  return paths;
}

// Clearing the context means the next motion, even one with the same context pointer, starts a
// fresh Entering phase.
void reset(DropTracker* tracker) {
  tracker->context = nullptr;
  tracker->phase = Phase::Idle;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* tracker = static_cast<DropTracker*>(data);
  if (!carries_files(context)) return FALSE;  // the web view's own drag handling
  if (tracker->leave_source != 0) {  // GTK sends leave before a drop; a motion means we are still inside
    g_source_remove(tracker->leave_source);
    tracker->leave_source = 0;
  }
  tracker->x = x;
  tracker->y = y;
  // A context not yet claimed (the first motion of a drag, or one after reset) enters Entering and
  // requests the URI list; enter is sent later from on_data. Motions that come while still
  // Entering emit nothing.
  if (tracker->context != context) {
    tracker->context = context;
    tracker->phase = Phase::Entering;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  } else if (tracker->phase == Phase::Inside) {
    emit("over", *tracker, nullptr);
  }
  // Accepts as a copy on every claimed motion, Entering included, so a drop is possible before the
  // list has arrived.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean emit_leave(gpointer data) {
  auto* tracker = static_cast<DropTracker*>(data);
  tracker->leave_source = 0;
  // A drag still Entering never sent enter, so it gets no leave either; reset happens in both
  // cases.
  if (tracker->phase == Phase::Inside) emit("leave", *tracker, nullptr);
  reset(tracker);
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* tracker = static_cast<DropTracker*>(data);
  if (context != tracker->context) return;
  // Stopping the emission keeps the web view's own leave handling away from a drag the shell has
  // claimed.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // A drop follows its leave at once; only a leave without a drop is reported.
  if (tracker->leave_source == 0) tracker->leave_source = g_idle_add(emit_leave, tracker);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* tracker = static_cast<DropTracker*>(data);
  // Only drags claimed in on_motion are taken; FALSE leaves any other drop to the web view.
  if (context != tracker->context) return FALSE;
  if (tracker->leave_source != 0) {
    g_source_remove(tracker->leave_source);
    tracker->leave_source = 0;
  }
  tracker->x = x;
  tracker->y = y;
  tracker->phase = Phase::Dropping;
  // The paths are fetched again at drop time; on_data sees Dropping and emits drop instead of
  // enter.
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
             guint time, gpointer data) {
  auto* tracker = static_cast<DropTracker*>(data);
  if (context != tracker->context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths = paths_of(selection);
  // The page reads what the user dropped through the file-read plugin, which
  // only reaches paths inside its scope: admit exactly the dropped ones.
  if (tracker->phase == Phase::Dropping) {
    // Without a scope the paths are still reported in the event, only not admitted.
    if (tracker->scope) {
      for (const auto& path : paths) tracker->scope->admit_dropped(path);
    }
  }
  if (tracker->phase == Phase::Entering) {
    tracker->phase = Phase::Inside;
    emit("enter", *tracker, &paths);
  } else if (tracker->phase == Phase::Dropping) {
    emit("drop", *tracker, &paths);
    // Success is reported only if at least one file path came through, and the source is never
    // asked to delete the data.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    reset(tracker);
  }
}

}  // namespace

void attach_file_drops(GtkWidget* web_view, std::shared_ptr<events::Channel> events,
                       std::shared_ptr<shell::FileReadScope> scope) {
  auto* tracker = new DropTracker;
  tracker->events = std::move(events);
  tracker->scope = std::move(scope);
  g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_motion), tracker);
  g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_leave), tracker);
  g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drop), tracker);
  g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_data), tracker);
  // The view owns the tracker: the destroy notify removes a pending leave source, whose callback
  // holds the tracker pointer, before it deletes the tracker.
  g_object_set_data_full(G_OBJECT(web_view), "plixta-drop-tracker", tracker, [](gpointer p) {
    auto* t = static_cast<DropTracker*>(p);
    if (t->leave_source != 0) g_source_remove(t->leave_source);
    delete t;
  });
}

}  // namespace plixta::platform::desktop
