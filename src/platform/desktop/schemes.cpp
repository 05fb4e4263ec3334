/*
 * Serves two custom WebKit schemes for one web view from a shared SchemeContext. plixta: answers
 * embedded assets; brotli ones are inflated once and cached. ipc: turns POST requests into
 * dispatch::Request calls. An ipc request is checked for view, prefix and origin, then its body is
 * read asynchronously in chunks and parsed by content type. It then goes through the gate to
 * hooks.handle_request, whose responder posts the answer back to the GTK thread. Every response
 * goes out through finish, which sets the status, the type and the extra headers.
 */
#include "platform/desktop/schemes.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "json/json.hpp"
#include "logging/log.hpp"
#include "platform/assets/assets.hpp"
#include "platform/desktop/main_thread.hpp"
#include "textutil/text.hpp"

namespace plixta::platform::desktop {

namespace {

constexpr std::string_view kTarget = "platform::desktop";
constexpr std::string_view kIpcPrefix = "ipc://localhost/";
constexpr std::string_view kPagePrefix = "plixta://localhost/";
// Upper bound for one asynchronous body read; a 3 MiB body takes at least three reads plus the
// final empty one.
constexpr gsize kBodyChunk = 1 << 20;

struct SchemeContext {
  WebKitWebView* view = nullptr;  // weak: cleared when the view goes away
  HostHooks hooks;
  // Runs each command handler closure; when and where it runs is decided by the function given to
  // register_schemes.
  std::function<void(std::function<void()>)> gate;
  std::mutex asset_mutex;
  // Inflated brotli assets keyed by asset path, kept for the context's life and read and filled
  // under asset_mutex.
  std::unordered_map<std::string, std::shared_ptr<const std::string>> inflated;
};

// The media type without parameters, lower case: "application/json".
std::string media_type(const char* content_type) {
  if (content_type == nullptr) return {};
  std::string_view v(content_type);
  // For "text/HTML ; charset=utf-8", the cut at ';' leaves "text/HTML ", trimming gives
  // "text/HTML" and lowering gives "text/html". A missing header gives "".
  v = v.substr(0, v.find(';'));
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  return text::ascii_lower(v);
}

// Moves the string to the heap and lends its buffer to GBytes without a copy; the free func
// deletes the string when the last GBytes reference is dropped.
GBytes* bytes_of(std::string data) {
  auto* owned = new std::string(std::move(data));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

// Consumes the caller's reference to body. The length comes from the GBytes, and the references to
// the response, the stream and the body are dropped once WebKit has the response.
void finish(WebKitURISchemeRequest* request, guint status, const char* content_type, GBytes* body,
            const std::vector<std::pair<const char*, std::string>>& extra_headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Custom headers replace the response's own, so the type goes in here too.
  soup_message_headers_append(headers, "Content-Type", content_type);
  for (const auto& [name, value] : extra_headers) soup_message_headers_append(headers, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Built once on first use. It allows only the page origin, and the preflight answer lists the
// custom request headers the page may send.
const std::vector<std::pair<const char*, std::string>>& cors_headers() {
  static const std::vector<std::pair<const char*, std::string>> headers{
      {"Access-Control-Allow-Origin", kPageOrigin},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers",
       "content-type, x-image-id, x-image-format, x-background-conversion, x-export-path"},
      {"Access-Control-Expose-Headers", "content-type"},
      {"Vary", "Origin"},
  };
  return headers;
}

void finish_text(WebKitURISchemeRequest* request, guint status, std::string text) {
  finish(request, status, "text/plain; charset=utf-8", bytes_of(std::move(text)), cors_headers());
}

// An error outcome becomes a 400 with its message as text. Success is either raw bytes as
// octet-stream or a JSON value written compactly.
void finish_outcome(WebKitURISchemeRequest* request, dispatch::Outcome outcome) {
  if (!outcome) {
    finish_text(request, 400, std::move(outcome).error());
    return;
  }
  if (auto* raw = std::get_if<dispatch::RawBytes>(&*outcome)) {
    finish(request, 200, "application/octet-stream", bytes_of(std::move(raw->bytes)), cors_headers());
    return;
  }
  finish(request, 200, "application/json", bytes_of(json::write_compact(std::get<json::Value>(*outcome))),
         cors_headers());
}

// ctx->view is nulled by the weak pointer when the view is finalized, after which every request
// fails this check.
bool from_our_view(SchemeContext* ctx, WebKitURISchemeRequest* request) {
  return ctx->view != nullptr && webkit_uri_scheme_request_get_web_view(request) == ctx->view;
}

// ---- plixta: the embedded page --------------------------------------------

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  // Answers 404 for foreign views, foreign hosts and unknown paths, and 500 when a brotli asset
  // does not inflate.
  auto* ctx = static_cast<SchemeContext*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!from_our_view(ctx, request) || !uri.starts_with(kPagePrefix)) {
    finish(request, 404, "text/plain; charset=utf-8", bytes_of("Not found"), {});
    return;
  }
  const char* path_c = webkit_uri_scheme_request_get_path(request);
  // An empty path looks up the same asset as "/".
  std::string path = (path_c != nullptr && *path_c != '\0') ? path_c : "/";
  const Asset* asset = ctx->hooks.find_asset ? ctx->hooks.find_asset(path) : nullptr;
  if (asset == nullptr) {
    finish(request, 404, "text/plain; charset=utf-8", bytes_of("Not found"), {});
    return;
  }
  GBytes* body = nullptr;
  // Decompression runs outside the lock. Two first requests for one asset may both inflate it, and
  // emplace then keeps the entry that came first.
  if (asset->brotli) {
    std::shared_ptr<const std::string> plain;
    {
      std::lock_guard lock(ctx->asset_mutex);
      auto it = ctx->inflated.find(std::string(asset->path));
      if (it != ctx->inflated.end()) plain = it->second;
    }
    if (!plain) {
      auto decompressed = assets::contents(*asset);
      if (decompressed) plain = std::make_shared<const std::string>(std::move(*decompressed));
      if (!plain) {
        log::error(kTarget, "Embedded asset {} does not decompress", asset->path);
        finish(request, 500, "text/plain; charset=utf-8", bytes_of("Broken asset"), {});
        return;
      }
      std::lock_guard lock(ctx->asset_mutex);
      ctx->inflated.emplace(std::string(asset->path), plain);
    }
    // The GBytes holds its own shared_ptr copy, so the inflated text lives as long as WebKit reads
    // from it.
    auto* keep = new std::shared_ptr<const std::string>(plain);
    body = g_bytes_new_with_free_func(plain->data(), plain->size(),
                                      [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                      keep);
  } else {
    // Uncompressed assets are lent straight from the embedded bytes without a copy, which relies
    // on those bytes outliving the response.
    body = g_bytes_new_static(asset->bytes.data(), asset->bytes.size());
  }
  std::vector<std::pair<const char*, std::string>> headers;
  if (!ctx->hooks.content_security_policy.empty()) {
    headers.emplace_back("Content-Security-Policy", ctx->hooks.content_security_policy);
  }
  // no-cache makes WebKit revalidate each load instead of reusing a stored copy.
  headers.emplace_back("Cache-Control", "no-cache");
  // The mime is copied into a std::string to get a NUL-terminated string for the call.
  finish(request, 200, std::string(asset->mime).c_str(), body, headers);
}

// ---- ipc: the command channel ---------------------------------------------

struct Call {
  SchemeContext* ctx;
  WebKitURISchemeRequest* request;  // one reference held until finished
  std::string name;
  std::string content_type;
  dispatch::Headers headers;
  // Filled chunk by chunk before the call is dispatched.
  std::string body;
};

void dispatch_call(std::unique_ptr<Call> call) {
  dispatch::Request req;
  req.name = std::move(call->name);
  req.headers = std::move(call->headers);
  // Octet-stream bodies pass through raw, and an empty body with no type becomes {}. Anything else
  // must parse as JSON, so an empty body with a JSON type fails here and answers 400.
  if (call->content_type == "application/octet-stream") {
    req.body = dispatch::RawBytes{std::move(call->body)};
  } else if (call->content_type.empty() && call->body.empty()) {
    req.body = json::Value(json::Object{});
  } else {
    auto parsed = json::parse(call->body);
    if (!parsed) {
      finish_text(call->request, 400, std::move(parsed).error());
      // Error paths drop the reference taken in serve_ipc; a parsed request hands it to the
      // responder instead.
      g_object_unref(call->request);
      return;
    }
    req.body = std::move(*parsed);
  }

  // The responder may run on any thread and may outlive the page: the answer
  // is finished on the GTK thread, once, and a request WebKit has meanwhile
  // cancelled swallows it harmlessly (we still hold our reference).
  auto answered = std::make_shared<std::atomic<bool>>(false);
  WebKitURISchemeRequest* request = call->request;
  dispatch::Responder respond = [request, answered](dispatch::Outcome outcome) {
    // exchange makes every answer after the first a no-op, so the page sees one outcome and the
    // reference is dropped once.
    if (answered->exchange(true)) return;
    auto shared = std::make_shared<dispatch::Outcome>(std::move(outcome));
    post_to_main([request, shared] {
      finish_outcome(request, std::move(*shared));
      g_object_unref(request);
    });
  };
  SchemeContext* ctx = call->ctx;
  // handle_request runs only when the gate runs this closure; the responder travels with the
  // request.
  ctx->gate([ctx, req = std::move(req), respond = std::move(respond)]() mutable {
    ctx->hooks.handle_request(std::move(req), std::move(respond));
  });
}

void read_body_chunk(std::unique_ptr<Call> call, GInputStream* stream);

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the Call that read_body_chunk released, so every path below frees it.
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  auto* stream = G_INPUT_STREAM(source);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(stream, result, &error);
  // A failed read answers 400 and drops both the request reference and the stream reference.
  if (chunk == nullptr) {
    std::string text = std::string("Failed to read request body: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    finish_text(call->request, 400, std::move(text));
    g_object_unref(call->request);
    g_object_unref(stream);
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  // A zero-length read means end of stream: the stream is released and the full body is
  // dispatched.
  if (size == 0) {
    g_bytes_unref(chunk);
    g_object_unref(stream);
    dispatch_call(std::move(call));
    return;
  }
  call->body.append(bytes, size);
  g_bytes_unref(chunk);
  // Otherwise the next read is started and the Call is passed along, so the body arrives through a
  // chain of callbacks.
  read_body_chunk(std::move(call), stream);
}

void read_body_chunk(std::unique_ptr<Call> call, GInputStream* stream) {
  // release hands ownership through the callback data; on_body_chunk takes it back.
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  call.release());
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto* ctx = static_cast<SchemeContext*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  SoupMessageHeaders* in_headers = webkit_uri_scheme_request_get_http_headers(request);
  // A request without an Origin header passes the origin check; one whose origin differs from the
  // page's is refused with 403.
  const char* origin = in_headers ? soup_message_headers_get_one(in_headers, "Origin") : nullptr;
  // Only our page, in our own web view, may call commands.
  if (!from_our_view(ctx, request) || !uri.starts_with(kIpcPrefix) ||
      (origin != nullptr && std::string_view(origin) != kPageOrigin)) {
    finish(request, 403, "text/plain; charset=utf-8", bytes_of("Forbidden"), {});
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // The preflight is answered with the CORS headers and never reaches dispatch, so the page's POST
  // may follow.
  if (method != nullptr && std::string_view(method) == "OPTIONS") {
    finish(request, 204, "text/plain", bytes_of(""), cors_headers());
    return;
  }
  if (method == nullptr || std::string_view(method) != "POST") {
    finish_text(request, 405, "Commands are sent with POST");
    return;
  }

  auto call = std::make_unique<Call>();
  call->ctx = ctx;
  // Keeps the request alive across the async body read and the handler; the reference is dropped
  // once an answer or an error is finished.
  call->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  std::string_view encoded = uri.substr(kIpcPrefix.size());
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  char* name = g_uri_unescape_string(std::string(encoded).c_str(), nullptr);
  call->name = name ? name : "";
  g_free(name);
  if (in_headers != nullptr) {
    // Every incoming header is copied into the dispatch headers, so the handler also sees custom
    // ones such as x-image-id.
    soup_message_headers_foreach(
        in_headers,
        [](const char* header, const char* value, gpointer target) {
          static_cast<dispatch::Headers*>(target)->add(header, value);
        },
        &call->headers);
    call->content_type = media_type(soup_message_headers_get_one(in_headers, "Content-Type"));
  }

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);  // transfer full
  // With no body stream the call is dispatched at once with an empty body.
  if (body == nullptr) {
    dispatch_call(std::move(call));
    return;
  }
  read_body_chunk(std::move(call), body);
}

}  // namespace

void register_schemes(WebKitWebContext* context, WebKitWebView* view, const HostHooks& hooks,
                      std::function<void(std::function<void()>)> gate) {
  // Lives as long as the web context, i.e. the process.
  auto* ctx = new SchemeContext;
  ctx->view = view;
  ctx->hooks = hooks;
  ctx->gate = std::move(gate);
  // The weak pointer nulls ctx->view when the view is finalized, which from_our_view relies on.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&ctx->view));

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both schemes are marked secure and CORS-enabled, so the page served from plixta: can fetch
  // ipc: across schemes.
  for (const char* scheme : {"plixta", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "plixta", serve_page, ctx, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", serve_ipc, ctx, nullptr);
}

}  // namespace plixta::platform::desktop
