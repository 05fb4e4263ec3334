/*
 * Tests command dispatch. A `CommandTable` maps exact names to commands built by
 * `ui_thread_command`, `blocking_command` or `task_command`, and a `Dispatcher` finds the command
 * for a `Request`'s name and passes its `Outcome` to a `Responder`. For unknown names, `dispatch`
 * returns false and gives no answer, while `dispatch_or_reject` answers with a "not found" error.
 * `Args` reads typed values from a JSON body and prefixes each refusal with the key and the
 * command. `Answers` records every outcome along with the thread that delivered it, so tests can
 * check both how many answers came and where.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "dispatch/args.hpp"
#include "dispatch/dispatcher.hpp"
#include "json/json.hpp"
#include "runtime/runtime.hpp"

namespace plixta::dispatch {
namespace {

// Collects every answer given to one call.
struct Answers {
  // Guards `outcomes` and `threads`, because task commands answer from runtime threads.
  std::mutex mutex;
  std::vector<Outcome> outcomes;
  std::vector<std::thread::id> threads;
  // Set once, when the first outcome arrives; `wait` blocks on it.
  std::promise<void> first;

  Responder responder() {
    // The lambda captures `this`, so the `Answers` must outlive every answer to its call.
    return [this](Outcome outcome) {
      bool is_first = false;
      {
        std::lock_guard lock(mutex);
        outcomes.push_back(std::move(outcome));
        threads.push_back(std::this_thread::get_id());
        // Deciding under the lock means only one call sees size 1, so the promise is set exactly
        // once.
        is_first = outcomes.size() == 1;
      }
      // Last touch of this object: the waiting test may end right after.
      if (is_first) first.set_value();
    };
  }
  // Generous guard so a broken build fails instead of hanging; not a speed check.
  void wait() {
    ASSERT_EQ(first.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
  // Read after the answer has come (`wait`, or a UI-thread call).
  std::string error() const {
    // "<no error>" means the first outcome succeeded. `at(0)` throws if no outcome has arrived
    // yet.
    return outcomes.at(0) ? std::string("<no error>") : outcomes.at(0).error();
  }
};

Request json_request(std::string name, std::string_view body) {
  Request r;
  r.name = std::move(name);
  r.body = json::parse(body).value();
  return r;
}

Request raw_request(std::string name, std::string bytes) {
  Request r;
  r.name = std::move(name);
  r.body = RawBytes{std::move(bytes)};
  return r;
}

// Matching is exact: case, surrounding spaces, a prefix or a longer name all miss. `dispatch` then
// answers nothing, while `dispatch_or_reject` answers once.
TEST(CommandTable, FindsOnlyTheExactName) {
  CommandTable table;
  table.add(ui_thread_command("save_board", [](const Request&) -> Outcome { return json::Value(true); }));
  Dispatcher dispatcher(table);

  for (const std::string name : {"Save_board", "save_board ", " save_board", "save_boar", "save_board2",
                                 "SAVE_BOARD", "", "plugin:fs|read"}) {
    Answers answers;
    EXPECT_FALSE(dispatcher.dispatch(json_request(name, "{}"), answers.responder())) << name;
    EXPECT_TRUE(answers.outcomes.empty());
    dispatcher.dispatch_or_reject(json_request(name, "{}"), answers.responder());
    ASSERT_EQ(answers.outcomes.size(), 1u);
    // The name goes into the text verbatim, so the empty name gives "Command  not found" with two
    // spaces.
    EXPECT_EQ(answers.error(), "Command " + name + " not found");
  }
  EXPECT_EQ(table.names(), std::vector<std::string>{"save_board"});
}

TEST(CommandTable, RegisteringANameTwiceAborts) {
  // The threadsafe style re-runs the test binary for the death check instead of forking a process
  // that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // runtime workers may exist already
  EXPECT_DEATH(
      {
        CommandTable table;
        table.add(task_command("a", {}));
        table.add(ui_thread_command("a", {}));
      },
      "registered twice");
}

// Only letter case is ignored; "x-image" is a different name.
TEST(Headers, NamesCompareIgnoringCase) {
  Headers headers;
  headers.add("X-Image-Id", "abc");
  ASSERT_NE(headers.find("x-image-id"), nullptr);
  EXPECT_EQ(*headers.find("X-IMAGE-ID"), "abc");
  EXPECT_EQ(headers.find("x-image"), nullptr);
}

// One reader per row, run against one body; the command's name is "cmd".
struct ArgCase {
  const char* what;
  // `read` is the reader to run, and `error` is the exact refusal text it should produce.
  std::string_view body;  // JSON text, or "<raw>" for a bytes payload
  std::function<Status(const Args&)> read;
  std::string error;  // empty: the read passes
};

// Fails with "read <got>" when an expected value is given and differs; with no expectation, any
// text passes.
Status check_text(const Args& a, std::string_view key, std::optional<std::string> want) {
  PLIXTA_TRY(auto got, a.text(key));
  if (want && got != *want) return fail("read " + got);
  return {};
}

template <class T>
Status ignore(const Result<T>& r) {
  if (!r) return fail(r.error());
  return {};
}

// A record reader of the kind the board and element modules provide.
Result<int> read_point(const json::Value& v) {
  if (!v.is_object()) return fail("invalid type: " + std::string(json::kind_name(v.kind())) + ", expected struct Point");
  if (!v.find("x")) return fail("missing field `x`");
  return 1;
}

TEST(Args, ReadingRulesAndRefusalTexts) {
  const std::string bytes_text =
      "invalid args `id` for command `cmd`: command cmd expected a value for key id but the IPC call used a bytes payload";
  // Every refusal starts with "invalid args `id` for command `cmd`: ". A bytes payload refuses
  // even optional reads. Null fails required reads but gives none for optional ones. A u64 takes
  // values up to UINT64_MAX but refuses -1 as a value and 1.5 as a type. `json_value` accepts null
  // but not absence, and keys that are not read are ignored.
  const std::vector<ArgCase> cases = {
      {"text", R"({"id":"b1"})", [](const Args& a) { return check_text(a, "id", "b1"); }, ""},
      {"missing text", R"({"other":"b1"})", [](const Args& a) { return check_text(a, "id", {}); },
       "invalid args `id` for command `cmd`: command cmd missing required key id"},
      {"body not an object", R"(["b1"])", [](const Args& a) { return check_text(a, "id", {}); },
       "invalid args `id` for command `cmd`: command cmd missing required key id"},
      {"bytes payload", "<raw>", [](const Args& a) { return check_text(a, "id", {}); }, bytes_text},
      {"bytes payload, optional", "<raw>", [](const Args& a) { return ignore(a.optional_text("id")); }, bytes_text},
      {"null for required", R"({"id":null})", [](const Args& a) { return check_text(a, "id", {}); },
       "invalid args `id` for command `cmd`: invalid type: null, expected a string"},
      {"wrong type", R"({"id":5})", [](const Args& a) { return check_text(a, "id", {}); },
       "invalid args `id` for command `cmd`: invalid type: integer `5`, expected a string"},
      {"optional absent", R"({})",
       [](const Args& a) -> Status {
         PLIXTA_TRY(auto v, a.optional_text("id"));
         return v ? fail("value") : Status{};
       },
       ""},
      {"optional null", R"({"id":null})",
       [](const Args& a) -> Status {
         PLIXTA_TRY(auto v, a.optional_boolean("id"));
         return v ? fail("value") : Status{};
       },
       ""},
      {"optional wrong type", R"({"id":"yes"})", [](const Args& a) { return ignore(a.optional_boolean("id")); },
       "invalid args `id` for command `cmd`: invalid type: string \"yes\", expected a boolean"},
      {"boolean", R"({"id":true})",
       [](const Args& a) -> Status {
         PLIXTA_TRY(bool v, a.boolean("id"));
         return v ? Status{} : fail("false");
       },
       ""},
      {"unsigned", R"({"id":18446744073709551615})",
       [](const Args& a) -> Status {
         PLIXTA_TRY(auto v, a.unsigned_integer("id"));
         return v == UINT64_MAX ? Status{} : fail("wrong");
       },
       ""},
      {"negative unsigned", R"({"id":-1})", [](const Args& a) { return ignore(a.unsigned_integer("id")); },
       "invalid args `id` for command `cmd`: invalid value: integer `-1`, expected u64"},
      {"fractional unsigned", R"({"id":1.5})", [](const Args& a) { return ignore(a.optional_unsigned_integer("id")); },
       "invalid args `id` for command `cmd`: invalid type: floating point `1.5`, expected u64"},
      {"text list", R"({"id":["a","b"]})",
       [](const Args& a) -> Status {
         PLIXTA_TRY(auto v, a.text_list("id"));
         return v == std::vector<std::string>{"a", "b"} ? Status{} : fail("wrong");
       },
       ""},
      {"text list with a bad item", R"({"id":["a",2]})", [](const Args& a) { return ignore(a.text_list("id")); },
       "invalid args `id` for command `cmd`: invalid type: integer `2`, expected a string"},
      {"json value null", R"({"id":null})",
       [](const Args& a) -> Status {
         PLIXTA_TRY(auto v, a.json_value("id"));
         return v.is_null() ? Status{} : fail("not null");
       },
       ""},
      {"json value missing", R"({})", [](const Args& a) { return ignore(a.json_value("id")); },
       "invalid args `id` for command `cmd`: command cmd missing required key id"},
      {"record refused by its reader", R"({"id":{"y":1}})", [](const Args& a) { return ignore(a.record("id", read_point)); },
       "invalid args `id` for command `cmd`: missing field `x`"},
      {"record null", R"({"id":null})", [](const Args& a) { return ignore(a.record("id", read_point)); },
       "invalid args `id` for command `cmd`: invalid type: null, expected a value"},
      {"optional record null", R"({"id":null})",
       [](const Args& a) -> Status {
         PLIXTA_TRY(auto v, a.optional_record("id", read_point));
         return v ? fail("value") : Status{};
       },
       ""},
      {"optional record refused", R"({"id":[]})", [](const Args& a) { return ignore(a.optional_record("id", read_point)); },
       "invalid args `id` for command `cmd`: invalid type: array, expected struct Point"},
      {"unread keys are ignored", R"({"id":"b1","extra":[1,2]})", [](const Args& a) { return check_text(a, "id", "b1"); }, ""},
  };
  for (const ArgCase& c : cases) {
    // The "<raw>" marker turns the case into a short bytes payload rather than JSON.
    const Request request = c.body == "<raw>" ? raw_request("cmd", "\x89PNG") : json_request("cmd", c.body);
    const Status got = c.read(Args(request));
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.what << ": " << (got ? "" : got.error());
    } else {
      ASSERT_FALSE(got.has_value()) << c.what;
      EXPECT_EQ(got.error(), c.error) << c.what;
    }
  }
}

// A handler reading its arguments in declaration order, as table handlers do.
Outcome move_board(const Request& request) {
  const Args args(request);
  PLIXTA_TRY(auto board_id, args.text("boardId"));
  PLIXTA_TRY(auto parent, args.optional_text("parentId"));
  PLIXTA_TRY(auto index, args.unsigned_integer("index"));
  // An absent parent becomes JSON null.
  return json::Value(json::Object{{"boardId", board_id}, {"parentId", parent ? json::Value(*parent) : json::Value()},
                                  {"index", index}});
}

TEST(Dispatcher, TheFirstFailingArgumentDecidesAndTheHandlerStops) {
  std::atomic<int> ran{0};
  CommandTable table;
  table.add(ui_thread_command("move_board", [&](const Request& r) -> Outcome {
    PLIXTA_TRY(auto reply, move_board(r));
    ++ran;
    return reply;
  }));
  Dispatcher dispatcher(table);
  struct Call {
    std::string_view body;
    std::string error;
  };
  // Each body is also wrong at later keys. The error names the first key read that fails, and the
  // handler never reaches `++ran`.
  for (const auto& [body, error] : std::vector<Call>{
           {R"({"index":-1,"parentId":3})", "invalid args `boardId` for command `move_board`: command move_board missing required key boardId"},
           {R"({"boardId":"b","index":-1,"parentId":3})", "invalid args `parentId` for command `move_board`: invalid type: integer `3`, expected a string"},
           {R"({"boardId":"b","index":-1})", "invalid args `index` for command `move_board`: invalid value: integer `-1`, expected u64"},
       }) {
    Answers answers;
    ASSERT_TRUE(dispatcher.dispatch(json_request("move_board", body), answers.responder()));
    ASSERT_EQ(answers.outcomes.size(), 1u);
    EXPECT_EQ(answers.error(), error);
  }
  EXPECT_EQ(ran.load(), 0);

  Answers answers;
  ASSERT_TRUE(dispatcher.dispatch(json_request("move_board", R"({"boardId":"b","index":2})"), answers.responder()));
  ASSERT_EQ(answers.outcomes.size(), 1u);
  ASSERT_TRUE(answers.outcomes[0]);
  EXPECT_EQ(json::write_compact(std::get<json::Value>(*answers.outcomes[0])), R"({"boardId":"b","parentId":null,"index":2})");
}

// The outcome is already recorded when `dispatch` returns, and it came from the calling thread, so
// no wait is needed.
TEST(Dispatcher, UiThreadCommandsAnswerBeforeDispatchReturns) {
  CommandTable table;
  table.add(ui_thread_command("get_user_context", [](const Request&) -> Outcome { return json::Value("u1"); }));
  Dispatcher dispatcher(table);
  Answers answers;
  ASSERT_TRUE(dispatcher.dispatch(json_request("get_user_context", "{}"), answers.responder()));
  ASSERT_EQ(answers.outcomes.size(), 1u);
  EXPECT_EQ(answers.threads[0], std::this_thread::get_id());
  EXPECT_EQ(std::get<json::Value>(*answers.outcomes[0]), json::Value("u1"));
}

// The latch holds the handler, so `dispatch` returning with no outcome shows it does not wait. The
// answer then arrives from another thread with the bytes, NUL included, unchanged.
TEST(Dispatcher, TaskCommandsRunOnTheRuntimeAndDispatchDoesNotWait) {
  std::latch release(1);
  CommandTable table;
  table.add(task_command("load_image", [&](const Request& r) -> boost::asio::awaitable<Outcome> {
    release.wait();
    // A JSON body has no raw body, and then the answer is "json".
    co_return RawBytes{r.raw_body() ? r.raw_body()->bytes : "json"};
  }));
  Dispatcher dispatcher(table);
  Answers answers;
  Request request = raw_request("load_image", std::string("\0\x01png", 5));
  request.headers.add("X-Image-Id", "img");
  ASSERT_TRUE(dispatcher.dispatch(std::move(request), answers.responder()));
  {
    std::lock_guard lock(answers.mutex);
    EXPECT_TRUE(answers.outcomes.empty());  // the handler is still held by the latch
  }
  release.count_down();
  answers.wait();
  std::lock_guard lock(answers.mutex);
  ASSERT_EQ(answers.outcomes.size(), 1u);
  EXPECT_NE(answers.threads[0], std::this_thread::get_id());
  ASSERT_TRUE(answers.outcomes[0]);
  EXPECT_EQ(std::get<RawBytes>(*answers.outcomes[0]).bytes, std::string("\0\x01png", 5));
}

// Each handler is tried in all three command kinds. A `std::exception` becomes "Command <name>
// failed: <what>", any other thrown value becomes "unknown exception", and either way the call is
// answered exactly once.
TEST(Dispatcher, AThrowingHandlerIsAnsweredExactlyOnceWithAnErrorText) {
  using MakeCommand = Command (*)(std::string, SyncHandler);
  const MakeCommand ways[] = {
      ui_thread_command,
      blocking_command,
      [](std::string name, SyncHandler body) {
        // Wraps the synchronous handler in a coroutine so the task path runs the same body.
        return task_command(std::move(name), [body](const Request& r) -> boost::asio::awaitable<Outcome> {
          co_return body(r);
        });
      },
  };
  for (const MakeCommand make : ways) {
    CommandTable table;
    table.add(make("save_board", [](const Request&) -> Outcome { throw std::runtime_error("disk on fire"); }));
    table.add(make("list_boards", [](const Request&) -> Outcome { throw 42; }));
    Dispatcher dispatcher(table);

    Answers thrown;
    dispatcher.dispatch_or_reject(json_request("save_board", "{}"), thrown.responder());
    thrown.wait();
    Answers odd;
    dispatcher.dispatch_or_reject(json_request("list_boards", "{}"), odd.responder());
    odd.wait();

    // A later call still runs: the fault ended only its own task.
    Answers after;
    // A fresh table and dispatcher run a healthy command after the faults.
    CommandTable healthy;
    healthy.add(make("ping", [](const Request&) -> Outcome { return json::Value(); }));
    Dispatcher(healthy).dispatch_or_reject(json_request("ping", "{}"), after.responder());
    after.wait();

    // Both mutexes are locked together, avoiding any lock-order problem between the two records.
    std::scoped_lock lock(thrown.mutex, odd.mutex);
    ASSERT_EQ(thrown.outcomes.size(), 1u);
    EXPECT_EQ(thrown.error(), "Command save_board failed: disk on fire");
    ASSERT_EQ(odd.outcomes.size(), 1u);
    EXPECT_EQ(odd.outcomes[0].error(), "Command list_boards failed: unknown exception");
    EXPECT_TRUE(after.outcomes.at(0).has_value());
  }
}

TEST(Dispatcher, TaskCommandsRunConcurrently) {
  // With one worker, the first call would occupy it and the second could never start.
  if (runtime::worker_count() < 2) GTEST_SKIP() << "needs two workers";
  // The first call can only finish once the second has run: serialised
  // dispatch would never let the second start.
  std::promise<void> second_ran;
  std::shared_future<void> second_ran_future = second_ran.get_future().share();
  CommandTable table;
  table.add(task_command("sync_board", [&](const Request& r) -> boost::asio::awaitable<Outcome> {
    const Args args(r);
    PLIXTA_CO_TRY(auto which, args.text("which"));
    if (which == "first") {
      // The first call succeeds only if the second ran while it was still waiting. After 60 s it
      // gives up with an error rather than hanging.
      if (second_ran_future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        co_return fail("second call never ran");
      }
    } else {
      second_ran.set_value();
    }
    co_return json::Value(which);
  }));
  Dispatcher dispatcher(table);
  Answers first, second;
  dispatcher.dispatch_or_reject(json_request("sync_board", R"({"which":"first"})"), first.responder());
  dispatcher.dispatch_or_reject(json_request("sync_board", R"({"which":"second"})"), second.responder());
  first.wait();
  second.wait();
  std::scoped_lock lock(first.mutex, second.mutex);
  ASSERT_TRUE(first.outcomes.at(0).has_value()) << first.outcomes[0].error();
  EXPECT_EQ(std::get<json::Value>(*first.outcomes[0]), json::Value("first"));
}

}  // namespace
}  // namespace plixta::dispatch
