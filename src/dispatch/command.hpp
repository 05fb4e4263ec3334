#pragma once
// What every command handler shares: the request as the shell delivers it,
// the answer it gives back, and the table row that names it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::dispatch {

// Raw bytes, as a body or as an answer (load_image answers file bytes).
struct RawBytes {
  std::string bytes;
};

// Request headers; names compared case-insensitively.
class Headers {
 public:
  void add(std::string name, std::string value);
  const std::string* find(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& all() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct Request {
  std::string name;
  std::variant<json::Value, RawBytes> body;
  Headers headers;
  std::string window = "main";

  const json::Value* json_body() const { return std::get_if<json::Value>(&body); }
  const RawBytes* raw_body() const { return std::get_if<RawBytes>(&body); }
};

// A handler's success: a JSON value (null for "no result") or raw bytes.
using Reply = std::variant<json::Value, RawBytes>;
// Success, or the error text the page's call is rejected with.
using Outcome = Result<Reply>;
// Takes exactly one answer; may be called from any thread.
using Responder = std::function<void(Outcome)>;

// A handler that answers straight away: the six UI-thread commands, which
// touch no disk and wait on nothing, and the bodies of blocking-pool tasks.
using SyncHandler = std::function<Outcome(const Request&)>;
// Every other command is a task on the runtime. A handler that waits (on a
// dialog, the blocking pool, the network) `co_await`s and holds no worker
// meanwhile. The request stays alive until the handler's task has ended.
using TaskHandler = std::function<boost::asio::awaitable<Outcome>(const Request&)>;

// Whether a task holds the data location steady while it runs (the shared
// hold of runtime::data_location_gate): every task that may touch a data
// folder does, so it waits while a data move runs and the move waits for it.
// Run without it: the data-location commands, which take the gate themselves
// or only look, and the commands that wait long on something else (the
// network, a browser, a dialog), which touch no data folder or take the gate
// themselves for the short step that does, so a move never waits for them.
enum class DataFolders { Held, NotHeld };

struct Command {
  std::string name;
  std::variant<SyncHandler, TaskHandler> handler;
  DataFolders data_folders = DataFolders::Held;
};

inline Command ui_thread_command(std::string name, SyncHandler handler) {
  return {std::move(name), std::move(handler)};
}
inline Command task_command(std::string name, TaskHandler handler, DataFolders data_folders = DataFolders::Held) {
  return {std::move(name), std::move(handler), data_folders};
}
// A task whose whole body is blocking work (board files, image files): the
// body runs on the blocking pool and the task waits for it without holding
// a worker.
Command blocking_command(std::string name, SyncHandler body);

// The fixed table of commands, filled once at start-up.
class CommandTable {
 public:
  void add(Command command);  // a second command of the same name replaces nothing: it is a programming error and aborts
  const Command* find(std::string_view name) const;  // exact, case-sensitive match
  std::vector<std::string> names() const;

 private:
  std::vector<Command> commands_;
};

}  // namespace plixta::dispatch
