// Round trips per second of a small JSON command and MB/s of a 10 MB raw
// body through the web view's ipc: scheme, each beside the same request to a
// plain loopback HTTP server in the same run. Needs an X display;
// bench/desktop_channel/run starts one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/json.hpp"
#include "loopback_http.hpp"
#include "platform/desktop/desktop.hpp"

namespace {

// "@PORT@" is replaced with the loopback server's port before the page loads. Each measurement
// runs untimed warm-ups first (100 pings, one upload each way). Results are sent back through
// ipc:/report. MB here means MiB: 10 uploads of 10,485,760 bytes in 0.5 s report 200 MB/s.
const char* kPage = R"HTML(<!doctype html><html><body><script>
const HTTP = 'http://127.0.0.1:@PORT@';
const IPC = 'ipc://localhost';
const small = JSON.stringify({ boardId: 'board-1', elementId: 'element-1', value: 42 });
const json = { 'Content-Type': 'application/json' };
const octets = { 'Content-Type': 'application/octet-stream' };
const big = new Uint8Array(10 * 1024 * 1024);
for (let i = 0; i < big.length; i += 4096) big[i] = i & 255;
async function post(url, body, headers) {
  const r = await fetch(url, { method: 'POST', body, headers });
  return r.arrayBuffer();
}
async function perSecond(count, once) {
  const t0 = performance.now();
  for (let i = 0; i < count; i++) await once();
  return count / ((performance.now() - t0) / 1000);
}
async function megabytesPerSecond(count, once) {
  const t0 = performance.now();
  let bytes = 0;
  for (let i = 0; i < count; i++) bytes += await once();
  return bytes / (1024 * 1024) / ((performance.now() - t0) / 1000);
}
(async () => {
  const out = {};
  try {
    const ipcPing = () => post(IPC + '/ping', small, json);
    const httpPing = () => post(HTTP + '/ping', small, json);
    await perSecond(100, ipcPing);
    await perSecond(100, httpPing);
    out.ipc_round_trips = await perSecond(2000, ipcPing);
    out.http_round_trips = await perSecond(2000, httpPing);
    const upload = base => async () => { await post(base + '/upload', big, octets); return big.length; };
    await upload(IPC)(); await upload(HTTP)();
    out.ipc_upload_mb_s = await megabytesPerSecond(10, upload(IPC));
    out.http_upload_mb_s = await megabytesPerSecond(10, upload(HTTP));
    const download = (url, body) => async () => (await post(url, body, json)).byteLength;
    out.ipc_download_mb_s = await megabytesPerSecond(10, download(IPC + '/download', '{}'));
    out.http_download_mb_s = await megabytesPerSecond(10, download(HTTP + '/download?size=' + big.length, '{}'));
  } catch (e) {
    out.error = String(e);
  }
  await post(IPC + '/report', JSON.stringify(out), json);
})();
</script></body></html>)HTML";

}  // namespace

int main(int argc, char** argv) {
  using namespace plixta;
  // Without a display, the run prints a note and returns 0, so a headless run does not count as a
  // failure.
  if (std::getenv("DISPLAY") == nullptr) {
    std::puts("bench_desktop_channel: skipped, no X display (bench/desktop_channel/run starts one)");
    return 0;
  }
  // The last argument 0 keeps any value the caller has already set.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  bench::LoopbackHttp http;
  std::string page = kPage;
  // 6 is the length of "@PORT@".
  page.replace(page.find("@PORT@"), 6, std::to_string(http.port()));
  const platform::Asset asset{"/index.html", "text/html; charset=utf-8", page, false};
  const std::string download(10 * 1024 * 1024, 'x');
  int exit_code = 1;

  platform::HostHooks hooks;
  // Every path resolves to the one page, so the web view loads it whatever address it asks for.
  hooks.find_asset = [&](std::string_view) { return &asset; };
  hooks.setup = [](platform::Window&) {};
  hooks.on_window_event = [](platform::WindowEvent, platform::Window&) {};
  hooks.handle_request = [&](dispatch::Request request, dispatch::Responder respond) {
    if (request.name == "ping") {
      respond(dispatch::Reply(json::Value()));
    } else if (request.name == "upload") {
      const auto* raw = request.raw_body();
      // Answers with the number of body bytes received, or 0 when the request carries no raw body.
      respond(dispatch::Reply(json::Value(raw ? raw->bytes.size() : 0)));
    } else if (request.name == "download") {
      respond(dispatch::Reply(dispatch::RawBytes{download}));
    } else if (request.name == "report") {
      // Assumes the report arrives as a JSON body, which is how the page always posts it.
      const json::Value& r = *request.json_body();
      if (const json::Value* error = r.find("error")) {
        std::printf("desktop channel: page failed: %s\n", json::write_compact(*error).c_str());
      } else {
        // A missing or non-numeric key reads as 0, so a partial report still prints.
        auto n = [&](const char* key) { return r.find(key) ? r.find(key)->number_or(0) : 0.0; };
        std::printf("small JSON command, round trips/s:  ipc %10.0f   loopback HTTP %10.0f\n", n("ipc_round_trips"),
                    n("http_round_trips"));
        std::printf("10 MB raw body upload, MB/s:        ipc %10.1f   loopback HTTP %10.1f\n", n("ipc_upload_mb_s"),
                    n("http_upload_mb_s"));
        std::printf("10 MB raw answer download, MB/s:    ipc %10.1f   loopback HTTP %10.1f\n",
                    n("ipc_download_mb_s"), n("http_download_mb_s"));
        exit_code = 0;
      }
      // Replies before asking to exit, so the page's final await completes. exit_code stays 1 when
      // the page reported an error.
      respond(dispatch::Reply(json::Value()));
      platform::desktop::request_exit(exit_code);
    } else {
      respond(fail("Command " + request.name + " not found"));
    }
  };
  // Blocks until request_exit is called. If no report ever arrives, the exit code remains 1.
  platform::desktop::run_desktop(argc, argv, hooks);
  return exit_code;
}
