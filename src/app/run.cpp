#include "app/run.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dotenv.hpp"
#include "app/register_commands.hpp"
#include "app/restart.hpp"
#include "app/setup.hpp"
#include "config/app_config.hpp"
#include "dispatch/dispatcher.hpp"
#include "events/events.hpp"
#include "platform/assets/assets.hpp"
#include "platform/serve/server.hpp"
#include "platform/shell/file_scope.hpp"
#include "platform/shell/plugins.hpp"
#include "runtime/memory.hpp"
#include "update/updater.hpp"
#include "user_data/user_data.hpp"
#include "window_state/window_state.hpp"

// The desktop shell exists only in builds configured with PLIXTA_WITH_DESKTOP=ON.
#if PLIXTA_HAVE_DESKTOP
#include "platform/desktop/desktop.hpp"
#define PLIXTA_DESKTOP_SHELL 1
#endif

// Switches that only tests use exist only in builds configured with
// PLIXTA_WITH_TEST_SWITCHES=ON (never in release builds).
#if PLIXTA_HAVE_TEST_SWITCHES
#include "platform/stand_ins/folder_save_dialog.hpp"
#endif

namespace plixta::app {
namespace {

struct CommandLine {
  bool serve = false;
  std::uint16_t port = 0;
  // The test host answers every save dialog with <folder>/<suggested name>,
  // and every folder dialog with the chosen folder.
  std::optional<std::string> save_dialog_folder;
  std::optional<std::string> folder_dialog_folder;
  // … and every file open dialog with this file.
  std::optional<std::string> open_dialog_file;
  // The updater of an update test: a key made at test time, a loopback
  // manifest, a copy of the executable to replace, and a restart that is only
  // recorded (a line on standard output).
  std::optional<std::string> update_public_key;
  std::optional<std::string> update_endpoint;
  std::optional<std::string> update_install_target;
  bool record_restart = false;
};

std::optional<CommandLine> parse_command_line(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view port_text;
    if (arg == "--serve") {
      line.serve = true;
      continue;
    }
    if (arg == "--port" && i + 1 < argc) {
      port_text = argv[++i];
    } else if (arg.starts_with("--port=")) {
      port_text = arg.substr(7);
#if PLIXTA_HAVE_TEST_SWITCHES
    } else if (arg == "--save-dialog-folder" && i + 1 < argc) {
      line.save_dialog_folder = argv[++i];
      if (!line.save_dialog_folder->starts_with('/')) return std::nullopt;
      continue;
    } else if (arg == "--folder-dialog-folder" && i + 1 < argc) {
      line.folder_dialog_folder = argv[++i];
      if (!line.folder_dialog_folder->starts_with('/')) return std::nullopt;
      continue;
    } else if (arg == "--open-dialog-file" && i + 1 < argc) {
      line.open_dialog_file = argv[++i];
      if (!line.open_dialog_file->starts_with('/')) return std::nullopt;
      continue;
    } else if (arg == "--update-public-key" && i + 1 < argc) {
      line.update_public_key = argv[++i];
      continue;
    } else if (arg == "--update-endpoint" && i + 1 < argc) {
      line.update_endpoint = argv[++i];
      continue;
    } else if (arg == "--update-install-target" && i + 1 < argc) {
      line.update_install_target = argv[++i];
      if (!line.update_install_target->starts_with('/')) return std::nullopt;
      continue;
    } else if (arg == "--record-restart") {
      line.record_restart = true;
      continue;
#endif
    } else {
      continue;  // the desktop toolkit's own options pass through
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value > 65535) return std::nullopt;
    line.port = static_cast<std::uint16_t>(value);
  }
  return line;
}

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

// The configuration is built on a thread of its own with an 8 MiB stack.
config::AppConfig build_configuration() {
  struct Job {
    std::optional<config::AppConfig> value;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    try {
      static_cast<Job*>(p)->value = config::build_context(platform::assets::script_hashes());
    } catch (const std::exception& e) {
      fatal(std::string("The generated configuration failed during its creation: ") + e.what());
    }
    return nullptr;
  };
  const int rc = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.value);
}

std::atomic<platform::Window*> g_main_window{nullptr};
std::atomic<bool> g_restart_requested{false};

// The running executable, read before an update can rename another file over it.
std::string own_executable() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

update::UpdaterSettings updater_settings(const config::AppConfig& config, const CommandLine& line) {
  update::UpdaterSettings settings;
  settings.endpoints = config.updater.endpoints;
  settings.pubkey = config.updater.pubkey;
  settings.current_version = config.version;
  settings.executable = own_executable();
  if (line.update_public_key) settings.pubkey = *line.update_public_key;
  if (line.update_endpoint) {
    settings.endpoints = {*line.update_endpoint};
    settings.allow_plain_http = true;
  }
  if (line.update_install_target) settings.executable = *line.update_install_target;
  return settings;
}

struct Application {
  config::AppConfig config;
  dispatch::CommandTable table;
  std::optional<dispatch::Dispatcher> dispatcher;
  std::optional<platform::shell::PluginRouter> plugins;
  platform::HostHooks hooks;
};

void assemble(Application& app, const CommandLine& line, platform::Services services, std::string no_service_reason,
              std::function<void(int)> request_exit, std::function<void()> request_restart) {
  // The commands reach the system clipboard and the save dialog through the
  // same services as the page's plugin calls; the events and the read scope
  // are this application's own.
  services.events = std::make_shared<events::Channel>();
  services.file_read_scope = std::make_shared<platform::shell::FileReadScope>();
  if (auto root = user_data::resolve_app_data_dir()) services.file_read_scope->set_root(*root);
  app.hooks.events = services.events;
  app.hooks.file_read_scope = services.file_read_scope;
  register_commands(app.table, services);
  app.dispatcher.emplace(app.table);
  platform::shell::PluginContext context;
  context.permissions = app.config.permissions;
  context.app_name = app.config.product_name;
  context.app_version = app.config.version;
  context.app_identifier = app.config.identifier;
  context.services = std::move(services);
  context.main_window = [] { return g_main_window.load(); };
  context.no_service_reason = std::move(no_service_reason);
  context.request_exit = std::move(request_exit);
  context.request_restart = std::move(request_restart);
  update::UpdaterSettings updater = updater_settings(app.config, line);
  updater.events = app.hooks.events;
  context.more_plugins = update::updater_plugin(std::move(updater));
  app.plugins.emplace(std::move(context));

  app.hooks.handle_request = [&app](dispatch::Request request, dispatch::Responder respond) {
    if (platform::shell::is_plugin_call(request.name)) {
      app.plugins->handle(std::move(request), std::move(respond));
    } else {
      app.dispatcher->dispatch_or_reject(std::move(request), std::move(respond));
    }
  };
  app.hooks.find_asset = [](std::string_view path) { return platform::assets::find(path); };
  app.hooks.content_security_policy = config::served_policy(app.config.content_security_policy, app.config.script_hashes);
}

platform::Services test_host_services(const CommandLine& line) {
  platform::Services services;
  // The test host has no window that could be kept on top, so the page's pin
  // reports unsupported, as it does where the display refuses keep-above.
  services.pin_unsupported_reason = []() -> std::optional<std::string> { return std::string("no-window"); };
#if PLIXTA_HAVE_TEST_SWITCHES
  if (line.save_dialog_folder || line.folder_dialog_folder || line.open_dialog_file) {
    platform::stand_ins::DialogFolders folders;
    if (line.save_dialog_folder) folders.save_into = *line.save_dialog_folder;
    if (line.folder_dialog_folder) folders.folder_chosen = *line.folder_dialog_folder;
    if (line.open_dialog_file) folders.file_chosen = *line.open_dialog_file;
    services.dialogs = platform::stand_ins::folder_dialogs(std::move(folders));
  }
#else
  (void)line;
#endif
  return services;
}

int run_serve(Application& app, const CommandLine& line) {
  // SIGINT and SIGTERM end the test host. They are blocked before any thread
  // starts, so every thread inherits the mask and only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // The test host ends only by a signal: a page cannot stop it.
  std::function<void()> restart;
#if PLIXTA_HAVE_TEST_SWITCHES
  if (line.record_restart) restart = [] {
    std::printf("Plixta restart requested\n");
    std::fflush(stdout);
  };
#endif
  assemble(app, line, test_host_services(line), "in the test host", nullptr, std::move(restart));
  if (auto status = setup_app(default_setup_steps(nullptr)); !status)
    fatal("Failed to set up the application: " + status.error());
  platform::serve::Server server(app.hooks, platform::serve::Options{.port = line.port});
  if (auto status = server.start(); !status) fatal("error while running the application: " + status.error());
  app.hooks.events->connect([&server](std::string_view name, const json::Value& payload) { server.publish(name, payload); });
  std::printf("Plixta is serving on %s\n", server.address().c_str());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  app.hooks.events->connect(nullptr);
  server.stop();
  // Command tasks may still be running on the runtime's workers: leave without
  // running static destructors under them. Log lines are flushed as written.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

int run_window(Application& app, const CommandLine& line, int argc, char** argv) {
#ifdef PLIXTA_DESKTOP_SHELL
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::string executable = line.update_install_target.value_or(own_executable());
  assemble(app, line, platform::desktop::desktop_services(), "in this window",
           [](int code) { platform::desktop::request_exit(code); },
           [] {
             g_restart_requested = true;
             platform::desktop::request_exit(0);
           });
  app.hooks.setup = [](platform::Window& window) {
    g_main_window.store(&window);
    if (auto status = setup_app(default_setup_steps(&window)); !status)
      fatal("Failed to set up the application: " + status.error());
  };
  app.hooks.on_window_event = [](platform::WindowEvent event, platform::Window& window) {
    if (event == platform::WindowEvent::Exit) {
      window_state::save_window_state(window_state::tracked_window_state());
      return;
    }
    window_state::track_window_state(event, window, window_state::tracked_window_state());
  };
  const int code = platform::desktop::run_desktop(argc, argv, app.hooks);
  if (g_restart_requested) fatal(exec_in_place(executable, arguments));
  return code;
#else
  // Built without the desktop shell (PLIXTA_WITH_DESKTOP=OFF): only the test host exists.
  (void)app;
  (void)line;
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "This build has no desktop window; start it with --serve.\n");
  return 2;
#endif
}

}  // namespace

int run(int argc, char** argv) {
  runtime::bound_allocator_pools();
  load_dotenv();
  const auto line = parse_command_line(argc, argv);
  if (!line) {
    std::fprintf(stderr, "usage: plixta [--serve [--port N]]\n");
    return 2;
  }
  static Application app;  // lives until the process ends: tasks may still answer during exit
  app.config = build_configuration();
  return line->serve ? run_serve(app, *line) : run_window(app, *line, argc, argv);
}

}  // namespace plixta::app
