// Drives the real shell under an X server: a small page served from the
// plixta: scheme calls commands over ipc:, receives events, and reports what
// it saw through one last command.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events/events.hpp"
#include "json/json.hpp"
#include "platform/assets/brotli_encode.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_state/window_state.hpp"
#include "x_server.hpp"

// GTK and WebKit keep process-lifetime allocations that the leak checker of
// sanitizer builds would report; leaks of our own code are covered elsewhere.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace plixta::platform::desktop {
namespace {

// Loads /br.js, then calls each command in turn and collects the answers in one object that it
// sends to report, even after an error. Binary answers are reduced to their length, first byte and
// a 32-bit rolling sum; events are kept in arrival order, and the wait on eventSeen holds the
// report back until one has come.
const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><script src="/br.js"></script></head><body><h1>Probe</h1><script>
const events = [];
let eventArrived;
const eventSeen = new Promise(r => { eventArrived = r; });
window.__PLIXTA__ = { dispatchEvent(name, payload) { events.push([name, payload]); eventArrived(); } };
async function call(name, body, headers) {
  const r = await fetch('ipc://localhost/' + encodeURIComponent(name), { method: 'POST', body, headers });
  const type = r.headers.get('content-type');
  if (type === 'application/octet-stream') {
    const bytes = new Uint8Array(await r.arrayBuffer());
    let sum = 0; for (const b of bytes) sum = (sum * 31 + b) >>> 0;
    return { status: r.status, type, length: bytes.length, first: bytes[0], sum };
  }
  return { status: r.status, type, text: await r.text() };
}
const json = { 'Content-Type': 'application/json' };
// Asked for when the window is to close: the close waits for this work, which
// here (like a real save) goes through a command answered later.
window.__PLIXTA_BEFORE_CLOSE__ = async () => { await call('save_before_close', '{}', json); };
(async () => {
  const out = { br: window.brLoaded === true };
  try {
    out.echo = await call('echo', JSON.stringify({ a: 1, s: 'gr\u00fc\u00dfe' }), { ...json, 'X-Test': 'yes' });
    out.fail = await call('fail', '{}', json);
    out.malformed = await call('echo', '{oops', json);
    out.plugin = await call('plugin:log|log', '{"level":4}', json);
    const raw = new Uint8Array(3 * 1024 * 1024 + 7);
    for (let i = 0; i < raw.length; i++) raw[i] = (i * 7) & 255;
    out.raw = await call('raw', raw, { 'Content-Type': 'application/octet-stream', 'x-image-id': 'img-1' });
    out.emit = await call('emit', '{}', json);
    await eventSeen;
    out.events = events;
  } catch (e) {
    out.error = String(e);
  }
  await call('report', JSON.stringify(out), json);
})();
</script></body></html>)HTML";

// Filled in by the hooks while the shell runs, and read only after run_desktop has returned.
struct Probe {
  bool setup_ran = false;
  bool clipboard_done = false;
  std::optional<std::string> text_back;
  std::optional<ClipboardImage> image_back;
  std::string clipboard_error;
  bool command_before_setup = false;
  std::string raw_header;
  std::optional<json::Value> report;
  std::vector<std::string> closing;  // close request, page's save, exit: in the order seen
};

// The window is closed only once both the page's report and the clipboard chain are done:
// whichever of the two finishes last calls request_close, either in the read_image callback or in
// the report command.
TEST(DesktopShell, PageCommandsEventsClipboardAndWindowState) {
  testing::XServer x;
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  const auto data_home = std::filesystem::temp_directory_path() / ("plixta-shell-test-" + std::to_string(getpid()));
  std::filesystem::remove_all(data_home);
  std::filesystem::create_directories(data_home);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);

  // The compressed script is served as /br.js; the page's br field is true only if the shell
  // delivered it in a form the page could run.
  const std::string br = platform::assets::brotli_compress("window.brLoaded = true;").value();
  const Asset page{"/index.html", "text/html; charset=utf-8", kPage, false};
  const Asset script{"/br.js", "text/javascript", br, true};
  Probe probe;
  // Updated by track_window_state on window events and written out by save_window_state on Exit.
  window_state::TrackedWindowState state;

  HostHooks hooks;
  // Shared with the emit command's thread, which sends the event through it.
  hooks.events = std::make_shared<events::Channel>();
  hooks.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'; connect-src ipc: plixta:";
  hooks.find_asset = [&](std::string_view path) { return path == "/br.js" ? &script : &page; };
  hooks.setup = [&](Window& window) {
    probe.setup_ran = true;
    EXPECT_EQ(window.label(), "main");
    window_state::place_main_window(window, state);
    // Clipboard: text, then an image with varied alpha, each read back.
    Services services = desktop_services();
    // Each clipboard step starts only in the previous step's callback, so no read runs before its
    // write has finished; the callbacks take their own copy of services rather than setup's local.
    services.clipboard->write_text("copied \xc3\xa9", [&probe, services](Status written) {
      if (!written) probe.clipboard_error = written.error();
      services.clipboard->read_text([&probe, services](Result<std::optional<std::string>> text) {
        if (text) probe.text_back = *text;
        // Three by two pixels of four bytes each make 24 bytes. The length is given because the
        // data holds zero bytes, which would otherwise end the string early. The second pixel has
        // alpha 0x80.
        ClipboardImage image{std::string("\x10\x20\x30\xff\x40\x50\x60\x80\x70\x80\x90\xff"
                                         "\xa0\xb0\xc0\xff\x00\x00\x00\xff\xff\xff\xff\xff", 24),
                             3, 2};
        services.clipboard->write_image(image, [&probe, services](Status image_written) {
          if (!image_written) probe.clipboard_error = image_written.error();
          services.clipboard->read_image([&probe](Result<std::optional<ClipboardImage>> back) {
            if (back && *back) probe.image_back = **back;
            probe.clipboard_done = true;
            // The report may not have arrived yet; in that case the report command closes the
            // window instead.
            if (probe.report) request_close();
          });
        });
      });
    });
    // A page that never reports must not hang the test run.
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      // Ends the run with code 3, which the check that run_desktop returned 0 then reports.
      request_exit(3);
    }).detach();
  };
  hooks.on_window_event = [&](WindowEvent event, Window& window) {
    if (event == WindowEvent::CloseRequested) probe.closing.push_back("close requested");
    // Exit saves the state and returns, so track_window_state is never handed the Exit event.
    if (event == WindowEvent::Exit) {
      probe.closing.push_back("exit");
      window_state::save_window_state(state);
      return;
    }
    window_state::track_window_state(event, window, state);
  };
  hooks.handle_request = [&](dispatch::Request request, dispatch::Responder respond) {
    // Records whether any command reached the host before setup had run.
    if (!probe.setup_ran) probe.command_before_setup = true;
    if (request.name == "echo") {
      // The page sends X-Test and x-image-id; looking them up as x-test and X-Image-Id expects
      // header names to match regardless of case.
      const std::string* header = request.headers.find("x-test");
      respond(dispatch::Reply(json::Value(json::Object{{"body", *request.json_body()},
                                                       {"header", header ? *header : std::string()}})));
    } else if (request.name == "fail") {
      respond(fail("Nope: \xc3\xbc"));
    } else if (request.name == "plugin:log|log") {
      // The name arrives decoded from encodeURIComponent, colon and bar included, and is sent back
      // as the answer.
      respond(dispatch::Reply(json::Value(request.name)));
    } else if (request.name == "raw") {
      const std::string* id = request.headers.find("X-Image-Id");
      probe.raw_header = id ? *id : "";
      // Answered from another thread, as task commands are.
      std::thread([bytes = request.raw_body()->bytes, respond]() mutable {
        bytes.insert(bytes.begin(), 'R');
        respond(dispatch::Reply(dispatch::RawBytes{std::move(bytes)}));
      }).detach();
    } else if (request.name == "emit") {
      // The event is emitted before the command is answered; its text begins with U+2028, which
      // must reach the page's dispatchEvent unchanged.
      std::thread([respond, channel = hooks.events] {
        channel->emit("probe-event", json::Object{{"n", 1}, {"text", "\xe2\x80\xa8 line"}});
        respond(dispatch::Reply(json::Value()));
      }).detach();
    } else if (request.name == "report") {
      probe.report = *request.json_body();
      respond(dispatch::Reply(json::Value()));
      // Closes only if the clipboard chain has already finished; otherwise its last callback does.
      if (probe.clipboard_done) request_close();
    } else if (request.name == "save_before_close") {
      probe.closing.push_back("saved");
      // Answered later from another thread: the window must wait for it.
      std::thread([respond] {
        // The 300 ms delay keeps the save pending while the close is under way, so the order
        // checked below shows that the window waited for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        respond(dispatch::Reply(json::Value()));
      }).detach();
    } else {
      respond(fail("Command " + request.name + " not found"));
    }
  };

  char arg0[] = "shell_test";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(run_desktop(1, argv, hooks), 0) << "DISPLAY=" << std::getenv("DISPLAY");
  EXPECT_FALSE(probe.command_before_setup);
  // The close waited for the page's save before the window went away.
  EXPECT_EQ(probe.closing, (std::vector<std::string>{"close requested", "saved", "exit"}));
  ASSERT_TRUE(probe.report.has_value());
  // The compact report is attached to the failing checks below, so the page's whole result is
  // shown.
  const std::string report = json::write_compact(*probe.report);
  const json::Value& r = *probe.report;

  EXPECT_EQ(r.find("error"), nullptr) << report;
  EXPECT_EQ(json::write_compact(*r.find("br")), "true") << report;
  // The body comes back parsed and written again, with the umlaut and sharp s intact, and the
  // header value is the X-Test the page sent.
  EXPECT_EQ(json::write_compact(*r.find("echo")),
            R"({"status":200,"type":"application/json","text":"{\"body\":{\"a\":1,\"s\":\"grüße\"},\"header\":\"yes\"}"})");
  EXPECT_EQ(json::write_compact(*r.find("fail")), R"({"status":400,"type":"text/plain; charset=utf-8","text":"Nope: ü"})");
  const json::Value* malformed = r.find("malformed");
  ASSERT_TRUE(malformed != nullptr && malformed->find("text") != nullptr) << report;
  EXPECT_EQ(json::write_compact(*malformed->find("status")), "400");
  EXPECT_NE(malformed->find("text")->if_string()->find("line 1"), std::string::npos) << report;
  EXPECT_EQ(json::write_compact(*r.find("plugin")->find("text")), R"("\"plugin:log|log\"")");
  EXPECT_EQ(probe.raw_header, "img-1");
  const json::Value* raw = r.find("raw");
  ASSERT_NE(raw, nullptr);
  ASSERT_NE(raw->find("length"), nullptr) << report;
  // 3 * 1024 * 1024 + 7 = 3145735 bytes sent, plus the 'R' the raw command prepended, gives
  // 3145736.
  EXPECT_EQ(json::write_compact(*raw->find("length")), std::to_string(3 * 1024 * 1024 + 8));
  EXPECT_EQ(json::write_compact(*raw->find("first")), "82");  // 'R'
  // Exactly one event, with the U+2028 bytes kept raw in the JSON text rather than escaped.
  EXPECT_EQ(json::write_compact(*r.find("events")), "[[\"probe-event\",{\"n\":1,\"text\":\"\xe2\x80\xa8 line\"}]]");

  EXPECT_EQ(probe.clipboard_error, "");
  EXPECT_EQ(probe.text_back, std::optional<std::string>("copied \xc3\xa9"));
  ASSERT_TRUE(probe.image_back.has_value());
  EXPECT_EQ(probe.image_back->width, 3u);
  EXPECT_EQ(probe.image_back->height, 2u);
  // The image reads back byte for byte, including the half-transparent second pixel.
  EXPECT_EQ(probe.image_back->rgba, std::string("\x10\x20\x30\xff\x40\x50\x60\x80\x70\x80\x90\xff"
                                                "\xa0\xb0\xc0\xff\x00\x00\x00\xff\xff\xff\xff\xff", 24));

  // Placement ran and the exit save wrote the record.
  std::ifstream saved(data_home / "com.plixta.desktop" / "window-state.json");
  std::stringstream text;
  text << saved.rdbuf();
  // The record is the one save_window_state wrote on Exit, in the application's folder under
  // XDG_DATA_HOME.
  auto parsed = window_state::parse(text.str());
  ASSERT_TRUE(parsed.has_value()) << text.str();
  // Without a window manager the window cannot maximize, so the record holds
  // the configured 800 x 600 centred on the 1920 x 1080 screen, as read back.
  EXPECT_EQ(parsed->bounds, (window_state::Rect{560, 240, 800, 600})) << text.str();
  std::filesystem::remove_all(data_home);
}

}  // namespace
}  // namespace plixta::platform::desktop
