// Plugin calls: the permission list first, then each plugin's own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>

#include "config/app_config.hpp"
#include "json/json.hpp"
#include "platform/shell/file_scope.hpp"
#include "platform/shell/plugins.hpp"

namespace plixta::platform::shell {
namespace {

namespace fs = std::filesystem;

// Records each opened address and revealed path so a test can count what got past the checks.
// open_path always answers with an error.
struct FakeOpener : Opener {
  std::vector<std::string> opened;
  void open_url(std::string url, Done done) override {
    opened.push_back(url);
    done({});
  }
  void open_path(std::string, Done done) override { done(fail("not used")); }
  void reveal_path(std::string path, Done done) override {
    opened.push_back("reveal:" + path);
    done({});
  }
};

// Holds one text and one image in memory. write_image always fails, so an image can only be read
// back after a test sets it on the fake directly.
struct FakeClipboard : Clipboard {
  std::optional<std::string> text;
  std::optional<ClipboardImage> image;
  void read_text(Answer<std::optional<std::string>> a) override { a(text); }
  void write_text(std::string t, Done done) override {
    text = std::move(t);
    done({});
  }
  void read_image(Answer<std::optional<ClipboardImage>> a) override { a(image); }
  void write_image(ClipboardImage, Done done) override { done(fail("not granted")); }
};

// open answers whatever choice holds at call time; save always answers with no file chosen.
struct FakeDialogs : Dialogs {
  std::optional<std::vector<std::string>> choice;
  void open(OpenDialogOptions, Answer<std::optional<std::vector<std::string>>> a) override { a(choice); }
  void save(SaveDialogOptions, Answer<std::optional<std::string>> a) override { a(std::nullopt); }
};

class ShellPlugins : public ::testing::Test {
 protected:
  // Lays out data/local/a.txt inside the read root, two files outside it, and a symlink inside the
  // root that points out to outside/b.txt, then makes data the root of the read scope.
  ShellPlugins() {
    root_ = fs::temp_directory_path() / ("plixta-shell-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "local");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "data" / "local" / "a.txt") << "inside";
    std::ofstream(root_ / "outside" / "b.txt") << "outside";
    std::ofstream(root_ / "outside" / "c.txt") << "picked";
    fs::create_symlink(root_ / "outside" / "b.txt", root_ / "data" / "link.txt");
    scope_->set_root(root_ / "data");
  }
  ~ShellPlugins() override { fs::remove_all(root_); }

  // With with_services false, clipboard, dialogs and opener stay unset, so those calls report
  // no_service_reason. The file read scope is set in both cases.
  PluginRouter router(bool with_services) {
    PluginContext c;
    c.permissions = config::PermissionTable::main_window();
    c.app_name = "Plixta";
    c.app_version = "0.8.11";
    c.app_identifier = "com.plixta.desktop";
    c.no_service_reason = "in the test host";
    if (with_services) c.services = {clipboard_, dialogs_, opener_};
    c.services.file_read_scope = scope_;
    return PluginRouter(std::move(c));
  }

  // Compact JSON, "bytes:<raw>", or "error: <text>".
  static std::string call(const PluginRouter& r, std::string name, json::Value body = json::Object{},
                          std::string window = "main") {
    // handle answers through a callback. The promise turns that into a blocking wait, so p,
    // captured by reference, is still alive when the callback sets it.
    dispatch::Request request;
    request.name = std::move(name);
    request.body = std::move(body);
    request.window = std::move(window);
    std::promise<dispatch::Outcome> p;
    r.handle(std::move(request), [&](dispatch::Outcome o) { p.set_value(std::move(o)); });
    auto o = p.get_future().get();
    if (!o) return "error: " + o.error();
    // Raw byte replies get a "bytes:" prefix so they cannot be confused with JSON text.
    if (auto* raw = std::get_if<dispatch::RawBytes>(&*o)) return "bytes:" + raw->bytes;
    return json::write_compact(std::get<json::Value>(*o));
  }

  fs::path root_;
  // Shared pointers let a test change a fake's state, such as choice or image, after the router is
  // built, and the router sees the change.
  std::shared_ptr<FakeClipboard> clipboard_ = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeDialogs> dialogs_ = std::make_shared<FakeDialogs>();
  std::shared_ptr<FakeOpener> opener_ = std::make_shared<FakeOpener>();
  std::shared_ptr<FileReadScope> scope_ = std::make_shared<FileReadScope>();
};

// Services are present here, so each refusal must come from the permission table and not from a
// missing service.
TEST_F(ShellPlugins, PermissionListRefusesWhatItDoesNotGrant) {
  auto r = router(true);
  for (const char* name : {"plugin:dialog|save", "plugin:dialog|message", "plugin:fs|write_file",
                           "plugin:fs|read_dir", "plugin:clipboard-manager|write_image",
                           "plugin:clipboard-manager|clear", "plugin:window|set_size", "plugin:window|close",
                           "plugin:opener|open_path", "plugin:webview|create_webview_window", "plugin:nope|x",
                           "plugin:log|Log"}) {
    EXPECT_EQ(call(r, name), std::string("error: Command ") + name + " not allowed by ACL");
  }
  // A command the main window may call is refused when the request comes from a window labelled
  // other.
  EXPECT_EQ(call(r, "plugin:app|name", json::Object{}, "other"), "error: Command plugin:app|name not allowed by ACL")
      << "grants belong to the main window only";
  EXPECT_EQ(call(r, "plugin:app|version"), "\"0.8.11\"");
  // A command that is absent from the build gets its own message, distinct from the ACL refusal.
  EXPECT_EQ(call(r, "plugin:menu|new"), "error: Command plugin:menu|new is not available in this build");
}

TEST_F(ShellPlugins, FileReadsStayInsideTheScopeUntilTheUserHandsAFileOver) {
  auto r = router(true);
  const std::string inside = (root_ / "data" / "local" / "a.txt").string();
  const std::string outside = (root_ / "outside" / "b.txt").string();
  const std::string traversal = (root_ / "data" / ".." / "outside" / "b.txt").string();
  const std::string link = (root_ / "data" / "link.txt").string();
  EXPECT_EQ(call(r, "plugin:fs|read_file", json::Object{{"path", inside}}), "bytes:inside");
  EXPECT_EQ(call(r, "plugin:fs|read_file", json::Object{{"path", "file://" + inside}}), "bytes:inside");
  // Four paths are refused: one outside the root, a .. path that climbs out of it, a symlink
  // inside the root whose target lies outside, and a relative path. Each error repeats the path as
  // given.
  for (const std::string& p : {outside, traversal, link, std::string("local/a.txt")}) {
    EXPECT_EQ(call(r, "plugin:fs|read_file", json::Object{{"path", p}}), "error: forbidden path: " + p);
  }
  // A file picked in the open dialog becomes readable, its neighbours do not.
  const std::string picked = (root_ / "outside" / "c.txt").string();
  // Setting choice before the call makes the fake dialog return it. The test then expects exactly
  // c.txt to become readable, while b.txt in the same folder stays refused.
  dialogs_->choice = std::vector<std::string>{picked};
  EXPECT_EQ(call(r, "plugin:dialog|open", json::Object{{"options", json::Object{{"multiple", false}}}}),
            json::write_compact(json::Value(picked)));
  EXPECT_EQ(call(r, "plugin:fs|read_file", json::Object{{"path", picked}}), "bytes:picked");
  EXPECT_EQ(call(r, "plugin:fs|read_file", json::Object{{"path", outside}}), "error: forbidden path: " + outside);
  // A dropped folder admits everything below it.
  scope_->admit_dropped(root_ / "outside");
  // admit_dropped admits the whole outside folder, so b.txt, refused twice above, can now be read.
  EXPECT_EQ(call(r, "plugin:fs|read_file", json::Object{{"path", outside}}), "bytes:outside");
}

TEST_F(ShellPlugins, OpenerOpensOnlyWebAndMailAddresses) {
  auto r = router(true);
  for (const char* ok : {"https://plixta.app/help", "http://localhost:8080/", "mailto:team@plixta.app", "HTTPS://X.Y"}) {
    EXPECT_EQ(call(r, "plugin:opener|open_url", json::Object{{"url", ok}}), "null") << ok;
  }
  // The refused set covers other schemes, an https: with nothing after it, a bare path and an
  // empty string. Each error repeats the url.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "tel:123", "https:", "/etc", ""}) {
    EXPECT_EQ(call(r, "plugin:opener|open_url", json::Object{{"url", bad}}),
              std::string("error: Not allowed to open url ") + bad)
        << bad;
  }
  // A with argument is refused even for an allowed url, and the error names the program.
  EXPECT_EQ(call(r, "plugin:opener|open_url", json::Object{{"url", "https://x.y"}, {"with", "sh"}}),
            "error: Not allowed to open url https://x.y with sh");
  // Four is the number of accepted urls above, so no refused url, including the one with sh,
  // reached the opener.
  EXPECT_EQ(opener_->opened.size(), 4u) << "nothing refused reached the opener";
}

TEST_F(ShellPlugins, ClipboardTextAndImagesTravelThroughResources) {
  auto r = router(true);
  // An empty clipboard reads as JSON null.
  EXPECT_EQ(call(r, "plugin:clipboard-manager|read_text"), "null");
  EXPECT_EQ(call(r, "plugin:clipboard-manager|write_text", json::Object{{"text", "hi"}}), "null");
  EXPECT_EQ(call(r, "plugin:clipboard-manager|read_text"), "\"hi\"");
  EXPECT_EQ(call(r, "plugin:clipboard-manager|read_image"), "null");
  // Eight bytes for a 2 by 1 image, four bytes per pixel.
  clipboard_->image = ClipboardImage{std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 2, 1};
  // Reading an image returns a numeric resource id rather than the pixels. image|size and
  // image|rgba then fetch the image by that id.
  const std::string rid = call(r, "plugin:clipboard-manager|read_image");
  ASSERT_FALSE(rid.starts_with("error")) << rid;
  const json::Value rid_arg = std::stoull(rid);
  EXPECT_EQ(call(r, "plugin:image|size", json::Object{{"rid", rid_arg}}), R"({"width":2,"height":1})");
  // Six characters of "bytes:" plus the eight pixel bytes give the length of 14.
  EXPECT_EQ(call(r, "plugin:image|rgba", json::Object{{"rid", rid_arg}}),
            std::string("bytes:\x01\x02\x03\x04\x05\x06\x07\x08", 14));
  // After resources|close, the id no longer resolves, and the error names it.
  EXPECT_EQ(call(r, "plugin:resources|close", json::Object{{"rid", rid_arg}}), "null");
  EXPECT_EQ(call(r, "plugin:image|size", json::Object{{"rid", rid_arg}}), "error: Image resource " + rid + " not found");
}

TEST_F(ShellPlugins, WithoutServicesTheCallsSaySo) {
  auto r = router(false);
  // Each service-backed plugin reports its own description followed by no_service_reason.
  EXPECT_EQ(call(r, "plugin:clipboard-manager|read_text"), "error: The clipboard is not available in the test host");
  EXPECT_EQ(call(r, "plugin:dialog|open"), "error: File dialogs is not available in the test host");
  EXPECT_EQ(call(r, "plugin:opener|open_url", json::Object{{"url", "https://x.y"}}),
            "error: Opening addresses is not available in the test host");
  // set_always_on_top still answers null without any services.
  EXPECT_EQ(call(r, "plugin:window|set_always_on_top", json::Object{{"value", true}}), "null");
}

TEST_F(ShellPlugins, RestartAndThePluginsBuiltOutsideTheShellPassTheSameCheck) {
  // With request_restart unset, restart reports itself unavailable in the same way as the missing
  // services.
  EXPECT_EQ(call(router(false), "plugin:process|restart"),
            "error: Restarting the application is not available in the test host");
  int restarts = 0;
  PluginContext c;
  c.permissions = config::PermissionTable::main_window();
  c.request_restart = [&restarts] { ++restarts; };
  // Handlers added through more_plugins pass the same ACL check as built-in ones. check is
  // expected to be granted to the main window; sneak has no grant and is refused.
  c.more_plugins.emplace_back("plugin:updater|check", [](const dispatch::Request&, dispatch::Responder respond) {
    respond(dispatch::Reply(json::Value(nullptr)));
  });
  c.more_plugins.emplace_back("plugin:updater|sneak", [](const dispatch::Request&, dispatch::Responder respond) {
    respond(dispatch::Reply(json::Value(true)));
  });
  PluginRouter r(std::move(c));
  // Restart answers null and calls request_restart exactly once.
  EXPECT_EQ(call(r, "plugin:process|restart"), "null");
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(call(r, "plugin:updater|check"), "null");
  // An added handler is refused, like a built-in one, when called from a window other than main.
  EXPECT_EQ(call(r, "plugin:updater|check", json::Object{}, "other"), "error: Command plugin:updater|check not allowed by ACL");
  EXPECT_EQ(call(r, "plugin:updater|sneak"), "error: Command plugin:updater|sneak not allowed by ACL")
      << "an added plugin gets no grant of its own";
}

TEST(FixedConfiguration, ContentSecurityPolicyKeepsItsDirectiveOrder) {
  const config::AppConfig c = config::build_context();
  EXPECT_EQ(c.identifier, "com.plixta.desktop");
  EXPECT_EQ(c.main_window.label, "main");
  // The main window is expected to start hidden.
  EXPECT_FALSE(c.main_window.visible);
  EXPECT_EQ(c.content_security_policy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: blob: data: https://*.plixta-cdn.app https://*.wasabisys.com https:; font-src 'self'; "
            "connect-src 'self' https://plixta.app https://app.plixta.app https://*.supabase.co wss://*.supabase.co "
            "https://*.plixta-cdn.app https://*.wasabisys.com ipc: http://ipc.localhost; frame-ancestors 'none'");
  EXPECT_EQ(c.permissions.commands().size(), 109u) << "the resolved grant of the main window";
}

TEST(FixedConfiguration, ServedPolicyAddsTheScriptHashesToScriptSrcOnly) {
  const std::vector<std::string> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  const config::AppConfig c = config::build_context(hashes);
  EXPECT_EQ(c.script_hashes, hashes);
  // served_policy is expected to append the hashes, in the given order, after the existing
  // script-src sources and to leave the other directives untouched.
  const std::string served = config::served_policy(c.content_security_policy, c.script_hashes);
  EXPECT_NE(served.find("; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; style-src"),
            std::string::npos)
      << served;
  // Outside pictures load as images only: no fetch, request or socket reaches them.
  EXPECT_NE(served.find("https://*.wasabisys.com https:; font-src"), std::string::npos) << served;
  // A search for "https: " with a trailing space would find any bare https: source followed by
  // another source. Its absence means the bare scheme appears only at the end of a directive, here
  // img-src.
  EXPECT_EQ(served.find("https: "), std::string::npos) << "https: is listed in img-src alone";
  // An empty hash list returns the policy unchanged.
  EXPECT_EQ(config::served_policy(c.content_security_policy, {}), c.content_security_policy);
}

}  // namespace
}  // namespace plixta::platform::shell
