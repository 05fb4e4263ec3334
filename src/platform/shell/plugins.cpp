/*
 * Routes the page's plugin commands, named "plugin:<plugin>|<command>", to handlers kept in a
 * name-keyed map inside a shared State that the router's constructor fills once. handle checks the
 * permission list before looking up the name. Each handler reads its arguments through Args and
 * answers through the responder, either at once or later from a service callback or a blocking
 * task. Clipboard images the page reads are parked in the State under numeric resource ids until
 * the page closes them, behind their own mutex. Paths chosen in the open dialog are admitted to
 * the file-read scope so the page can read them afterwards.
 */
#include "platform/shell/plugins.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "dispatch/args.hpp"
#include "events/events.hpp"
#include "logging/setup.hpp"
#include "platform/shell/file_scope.hpp"
#include "runtime/runtime.hpp"
#include "textutil/text.hpp"

namespace plixta::platform::shell {

namespace fs = std::filesystem;
using dispatch::Args;
using dispatch::Outcome;
using dispatch::Reply;
using dispatch::Request;
using dispatch::Responder;

bool is_plugin_call(std::string_view name) { return name.starts_with(kPluginPrefix); }

namespace {

using PluginHandler = std::function<void(const Request&, Responder)>;

Outcome null_reply() { return Reply(json::Value(nullptr)); }

// Lowers ASCII letters only and leaves every other byte, so the result never depends on the
// locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return out;
}

Result<std::string> percent_decode(std::string_view text) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two hex digits after the percent sign: "a%20b" gives "a b", while a trailing
    // "%2" or a "%zz" fails the whole text.
    if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) return fail("bad escape");
    out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
    i += 2;
  }
  return out;
}

// "file:///x/y%20z" → "/x/y z"; a plain path stays as it is.
Result<fs::path> path_argument(std::string_view text) {
  if (!text.starts_with("file:")) return fs::path(std::string(text));
  std::string_view rest = text.substr(5);
  if (rest.starts_with("//localhost/")) rest.remove_prefix(11);
  else if (rest.starts_with("///")) rest.remove_prefix(2);
  else if (rest.starts_with("//")) return fail(fmt::format("forbidden path: {}", text::cut_for_message(text)));
  auto decoded = percent_decode(rest);
  if (!decoded) return fail(fmt::format("forbidden path: {}", text::cut_for_message(text)));
  return fs::path(*decoded);
}

Result<std::string> read_whole_file(const fs::path& path) {
  // Opened in binary so the bytes come back unchanged; a failure while reading, not just while
  // opening, is reported through bad().
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("Failed to open file {}: {}", path.string(), std::strerror(errno)));
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return fail(fmt::format("Failed to read file {}", path.string()));
  return std::move(s).str();
}

// Maps the page's numeric levels (1 trace … 5 error) onto the core's log.
void page_log(const Request& request, Responder respond) {
  Args args(request);
  auto level = args.unsigned_integer("level");
  if (!level) return respond(fail(level.error()));
  auto message = args.text("message");
  if (!message) return respond(fail(message.error()));
  log::write_page_line(static_cast<int>(*level), *message);
  respond(null_reply());
}

}  // namespace

// Owned through a shared_ptr so that callbacks running after the router is gone can hold a weak
// reference instead of a dangling pointer.
struct PluginRouter::State : std::enable_shared_from_this<PluginRouter::State> {
  PluginContext context;
  std::map<std::string, PluginHandler, std::less<>> handlers;

  std::mutex images_mutex;
  // Ids come from next_image, which starts at 1 and only grows, so a closed id is never handed out
  // again.
  std::map<std::uint64_t, ClipboardImage> images;  // resources handed to the page
  std::uint64_t next_image = 1;

  // Builds the refusal for a missing service, with the context's no_service_reason appended after
  // the fixed phrase.
  std::string unavailable(std::string_view what) const {
    return fmt::format("{} is not available {}", what, context.no_service_reason);
  }

  void add(std::string_view plugin, std::string_view command, PluginHandler handler) {
    // emplace leaves an existing entry in place, so for a name registered twice the first handler
    // wins.
    handlers.emplace(fmt::format("plugin:{}|{}", plugin, command), std::move(handler));
  }

  void install() {
    // Handlers that answer at once use this directly; the clipboard image callback runs later on
    // the service's thread and so locks this weak reference first.
    std::weak_ptr<State> weak = weak_from_this();
    auto self = [weak] { return weak.lock(); };
    add("log", "log", page_log);
    add("app", "name", [this](const Request&, Responder r) { r(Reply(json::Value(context.app_name))); });
    add("app", "version", [this](const Request&, Responder r) { r(Reply(json::Value(context.app_version))); });
    add("app", "identifier", [this](const Request&, Responder r) { r(Reply(json::Value(context.app_identifier))); });
    // The scope is captured when the handler is installed; a null scope refuses every path, and
    // relative paths or host-qualified file URLs are refused before any read.
    add("fs", "read_file", [scope = context.services.file_read_scope](const Request& request, Responder respond) {
      auto text = Args(request).text("path");
      if (!text) return respond(fail(text.error()));
      auto path = path_argument(*text);
      if (!path) return respond(fail(path.error()));
      if (!scope || !scope->allows(*path)) return respond(fail(fmt::format("forbidden path: {}", text::cut_for_message(*text))));
      // The read is handed to runtime::spawn_blocking, and the file's bytes are answered raw
      // rather than as JSON.
      runtime::spawn_blocking([path = *path, respond = std::move(respond)] {
        auto bytes = read_whole_file(path);
        if (!bytes) return respond(fail(bytes.error()));
        respond(Reply(dispatch::RawBytes{std::move(*bytes)}));
      });
    });
    add("opener", "open_url", [this](const Request& request, Responder respond) {
      Args args(request);
      auto url = args.text("url");
      if (!url) return respond(fail(url.error()));
      auto with = args.optional_text("with");
      if (!with) return respond(fail(with.error()));
      const std::string with_part = *with ? fmt::format(" with {}", text::cut_for_message(**with)) : std::string();
      const std::string scheme = lower(url->substr(0, url->find(':') == std::string::npos ? 0 : url->find(':') + 1));
      // Any "with" argument refuses the call, and a bare "mailto:" is refused because nothing
      // follows the scheme.
      const bool allowed = !*with && (scheme == "http:" || scheme == "https:" || scheme == "mailto:") &&
                           url->size() > scheme.size();
      if (!allowed) return respond(fail(fmt::format("Not allowed to open url {}{}", text::cut_for_message(*url), with_part)));
      if (!context.services.opener) return respond(fail(unavailable("Opening addresses")));
      context.services.opener->open_url(*url, [respond](Status s) {
        respond(s ? null_reply() : Outcome(fail(std::move(s).error())));
      });
    });
    add("opener", "reveal_item_in_dir", [this](const Request& request, Responder respond) {
      Args args(request);
      std::vector<std::string> paths;
      // A present "path" wins; otherwise "paths" must be a text list, and its error is the one
      // reported when neither fits.
      if (auto one = args.optional_text("path"); one && *one) {
        paths.push_back(**one);
      } else if (auto many = args.text_list("paths"); many) {
        paths = std::move(*many);
      } else {
        return respond(fail(many.error()));
      }
      if (!context.services.opener) return respond(fail(unavailable("Showing files in their folder")));
      // An empty list answers null without reaching the opener; of several paths only the first is
      // shown.
      if (paths.empty()) return respond(null_reply());
      context.services.opener->reveal_path(paths.front(), [respond](Status s) {
        respond(s ? null_reply() : Outcome(fail(std::move(s).error())));
      });
    });
    add("clipboard-manager", "read_text", [this](const Request&, Responder respond) {
      if (!context.services.clipboard) return respond(fail(unavailable("The clipboard")));
      context.services.clipboard->read_text([respond](Result<std::optional<std::string>> text) {
        if (!text) return respond(fail(std::move(text).error()));
        // A clipboard with no text answers JSON null, not an empty string.
        respond(*text ? Reply(json::Value(std::move(**text))) : Reply(json::Value(nullptr)));
      });
    });
    add("clipboard-manager", "write_text", [this](const Request& request, Responder respond) {
      auto text = Args(request).text("text");
      if (!text) return respond(fail(text.error()));
      if (!context.services.clipboard) return respond(fail(unavailable("The clipboard")));
      context.services.clipboard->write_text(std::move(*text), [respond](Status s) {
        respond(s ? null_reply() : Outcome(fail(std::move(s).error())));
      });
    });
    add("clipboard-manager", "read_image", [this, self](const Request&, Responder respond) {
      if (!context.services.clipboard) return respond(fail(unavailable("The clipboard")));
      context.services.clipboard->read_image([self, respond](Result<std::optional<ClipboardImage>> image) {
        if (!image) return respond(fail(std::move(image).error()));
        if (!*image) return respond(null_reply());
        auto state = self();
        if (!state) return respond(fail("The clipboard is not available any more"));
        // The lock makes taking the next id and storing the image one step, so concurrent reads
        // get distinct ids.
        std::lock_guard lock(state->images_mutex);
        const std::uint64_t rid = state->next_image++;
        state->images.emplace(rid, std::move(**image));
        respond(Reply(json::Value(rid)));
      });
    });
    add("image", "size", [this](const Request& request, Responder respond) {
      auto rid = Args(request).unsigned_integer("rid");
      if (!rid) return respond(fail(rid.error()));
      std::lock_guard lock(images_mutex);
      auto it = images.find(*rid);
      if (it == images.end()) return respond(fail(fmt::format("Image resource {} not found", *rid)));
      json::Object size;
      size.push_back("width", it->second.width);
      size.push_back("height", it->second.height);
      respond(Reply(json::Value(std::move(size))));
    });
    add("image", "rgba", [this](const Request& request, Responder respond) {
      auto rid = Args(request).unsigned_integer("rid");
      if (!rid) return respond(fail(rid.error()));
      std::lock_guard lock(images_mutex);
      auto it = images.find(*rid);
      if (it == images.end()) return respond(fail(fmt::format("Image resource {} not found", *rid)));
      // The pixels are copied out under the lock, and the image stays stored until resources
      // close.
      respond(Reply(dispatch::RawBytes{it->second.rgba}));
    });
    add("resources", "close", [this](const Request& request, Responder respond) {
      auto rid = Args(request).unsigned_integer("rid");
      if (!rid) return respond(fail(rid.error()));
      std::lock_guard lock(images_mutex);
      // Erasing an unknown or already closed id is not an error; it answers null like a real
      // close.
      images.erase(*rid);
      respond(null_reply());
    });
    add("dialog", "open", [this](const Request& request, Responder respond) { open_dialog(request, std::move(respond)); });
    add("window", "set_always_on_top", [this](const Request& request, Responder respond) {
      auto value = Args(request).boolean("value");
      if (!value) return respond(fail(value.error()));
      // The test host has no window: the pin is accepted and changes nothing.
      if (Window* window = context.main_window ? context.main_window() : nullptr) window->set_always_on_top(*value);
      respond(null_reply());
    });
  }

  // The page's own events travel back to its listeners like the core's.
  void install_events() {
    add("event", "emit", [events = context.services.events](const Request& request, Responder respond) {
      Args args(request);
      auto name = args.text("event");
      if (!name) return respond(fail(name.error()));
      auto payload = args.optional("payload");
      if (!payload) return respond(fail(payload.error()));
      // Names are non-empty and use only ASCII letters, digits and - / : _, so "app/ready:1"
      // passes and "a b" is refused.
      const bool valid = !name->empty() && std::all_of(name->begin(), name->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
      });
      if (!valid) return respond(fail(fmt::format("Invalid event name: {}", text::cut_for_message(*name))));
      // A missing payload is sent as JSON null.
      events::emit(events, *name, *payload ? **payload : json::Value(nullptr));
      respond(null_reply());
    });
  }

  void install_process() {
    add("process", "exit", [this](const Request& request, Responder respond) {
      auto code = Args(request).json_value("code");
      const json::Value* given = code ? &*code : nullptr;
      // A missing, unreadable or non-integer code exits with 0.
      const int exit_code = given && given->if_int() ? static_cast<int>(*given->if_int()) : 0;
      if (!context.request_exit) return respond(fail(unavailable("Ending the application")));
      // The reply is sent before the request to exit, so the page gets its answer ahead of
      // whatever that request starts.
      respond(null_reply());
      context.request_exit(exit_code);
    });
    add("process", "restart", [this](const Request&, Responder respond) {
      if (!context.request_restart) return respond(fail(unavailable("Restarting the application")));
      respond(null_reply());
      context.request_restart();
    });
    // Added after the built-in commands, so an extra entry can't replace one of them, except event
    // emit, which install_events adds later and which an extra entry of that name would therefore
    // shadow.
    for (auto& [name, call] : context.more_plugins) handlers.emplace(name, call);
  }

  void open_dialog(const Request& request, Responder respond) {
    auto options_value = Args(request).optional("options");
    if (!options_value) return respond(fail(options_value.error()));
    OpenDialogOptions options;
    bool recursive = false;
    // Options are read leniently: a missing or wrongly typed key keeps its default, and an empty
    // defaultPath means none.
    if (const json::Value* o = *options_value) {
      auto text = [&](std::string_view k) -> std::string {
        const json::Value* v = o->find(k);
        return v && v->if_string() ? *v->if_string() : std::string();
      };
      auto flag = [&](std::string_view k) {
        const json::Value* v = o->find(k);
        return v && v->if_bool() && *v->if_bool();
      };
      options.title = text("title");
      if (std::string d = text("defaultPath"); !d.empty()) options.default_path = d;
      options.multiple = flag("multiple");
      options.directory = flag("directory");
      recursive = flag("recursive");
      if (const json::Value* filters = o->find("filters"); filters && filters->if_array()) {
        for (const json::Value& f : *filters->if_array()) {
          FileFilter filter;
          if (const json::Value* n = f.find("name"); n && n->if_string()) filter.name = *n->if_string();
          if (const json::Value* e = f.find("extensions"); e && e->if_array())
            for (const json::Value& x : *e->if_array())
              if (x.if_string()) filter.extensions.push_back(*x.if_string());
          options.filters.push_back(std::move(filter));
        }
      }
    }
    if (!context.services.dialogs) return respond(fail(unavailable("File dialogs")));
    // Copied out because options is moved into the dialog call below.
    const bool multiple = options.multiple;
    const bool directory = options.directory;
    context.services.dialogs->open(
        std::move(options),
        [respond, multiple, directory, recursive,
         scope = context.services.file_read_scope](Result<std::optional<std::vector<std::string>>> chosen) {
          if (!chosen) return respond(fail(std::move(chosen).error()));
          if (!*chosen || (*chosen)->empty()) return respond(null_reply());
          json::Array paths;
          for (const std::string& p : **chosen) {
            // Chosen files are admitted one by one; a chosen folder is admitted with everything
            // below it only when recursive was set, and otherwise admits nothing.
            if (scope && directory && recursive) scope->admit_tree(p);
            if (scope && !directory) scope->admit_file(p);
            paths.emplace_back(p);
          }
          // With multiple the page gets the array, otherwise just the first path as a string; a
          // cancel or an empty choice was answered null above.
          if (multiple) return respond(Reply(json::Value(std::move(paths))));
          respond(Reply(json::Value(std::move(paths.front()))));
        });
  }
};

PluginRouter::PluginRouter(PluginContext context) : state_(std::make_shared<State>()) {
  state_->context = std::move(context);
  state_->install();
  state_->install_process();
  state_->install_events();
}

PluginRouter::~PluginRouter() = default;

void PluginRouter::handle(Request request, Responder respond) const {
  // The permission check comes first, so a forbidden command is refused as such even when this
  // build has no handler for it.
  if (!state_->context.permissions.allows(request.name, request.window))
    return respond(fail(fmt::format("Command {} not allowed by ACL", text::cut_for_message(request.name))));
  auto it = state_->handlers.find(request.name);
  if (it == state_->handlers.end())
    return respond(fail(fmt::format("Command {} is not available in this build", text::cut_for_message(request.name))));
  it->second(request, std::move(respond));
}

}  // namespace plixta::platform::shell
