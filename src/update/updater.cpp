/*
 * Exposes the updater as two plugin calls, check and download_and_install, whose handlers capture
 * one shared State. check tries the configured endpoints in order and reads the first manifest
 * that answers with a 2xx status. When that manifest's version is newer, it records the manifest
 * under a new rid and returns the rid with display fields. download_and_install looks up a
 * recorded rid and downloads the package, emitting Started, Progress and Finished events on the
 * caller's channel. In one blocking job it then verifies the signature and hands the bytes to
 * install_executable. answer runs each coroutine on the io executor and turns any escaped
 * exception into a failure reply.
 */
#include "update/updater.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "cloud/client/http.hpp"
#include "dispatch/args.hpp"
#include "events/events.hpp"
#include "logging/log.hpp"
#include "runtime/asio.hpp"
#include "update/install.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"

namespace plixta::update {
namespace {

namespace asio = boost::asio;
using dispatch::Outcome;
using dispatch::Reply;

constexpr std::string_view kTarget = "update";
// These caps go into max_body: 1 MiB for a manifest and 512 MiB for a package.
constexpr std::uint64_t kMaxManifestBytes = 1024 * 1024;
constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;
// Received bytes are batched into one Progress event per 256 KiB or more.
constexpr std::uint64_t kProgressStep = 256 * 1024;
// rids only grow, so the map's first entries are the oldest and are the ones evicted.
constexpr std::size_t kKeptFinds = 8;

struct Found {
  Manifest manifest;
};

struct State {
  UpdaterSettings settings;
  // Starts as a failure and is replaced in updater_plugin before the handlers are returned.
  Result<PublicKey> key = fail("");
  std::optional<Version> current;
  cloud::http::Client manifest_client{cloud::http::Options{std::chrono::seconds(30)}};
  cloud::http::Client package_client{cloud::http::Options{std::chrono::minutes(15)}};
  // Guards found and next_rid, which both coroutines touch.
  std::mutex mutex;
  std::map<std::uint64_t, Found> found;
  std::uint64_t next_rid = 1;

  // Used for configured endpoints, for the manifest's package URL and, through check_hop, for each
  // hop the client reports. Plain http passes only when allow_plain_http is set.
  Status usable_address(std::string_view url) const {
    auto parsed = cloud::http::parse_url(url);
    if (!parsed) return fail(fmt::format("invalid update address {}: {}", url, parsed.error()));
    if (parsed->scheme == "https") return {};
    if (settings.allow_plain_http && parsed->scheme == "http") return {};
    return fail(fmt::format("The update address {} does not use https", parsed->text));
  }

  asio::awaitable<Outcome> check() {
    // Without a release key nothing could ever be installed: nothing is looked up.
    if (settings.pubkey.empty()) co_return Reply(json::Value(nullptr));
    if (!key) co_return fail(key.error());
    if (!current) co_return fail(fmt::format("The current version {} is not a version", settings.current_version));
    std::string last_failure = "Could not fetch a valid release JSON from the remote";
    // An unusable address or a non-2xx answer moves on to the next endpoint. A transport failure,
    // an unreadable manifest or a version that is not newer ends the check at once.
    for (const std::string& endpoint : settings.endpoints) {
      if (auto usable = usable_address(endpoint); !usable) {
        last_failure = usable.error();
        continue;
      }
      cloud::http::Request request;
      request.url = endpoint;
      request.headers = {{"Accept", "application/json"}};
      request.max_body = kMaxManifestBytes;
      request.check_hop = [this](const cloud::http::Url& hop) { return usable_address(hop.text); };
      auto answer = co_await manifest_client.send(std::move(request));
      if (!answer) {
        // A refused request keeps the client's own message; other transport failures name the
        // endpoint.
        if (answer.error().kind == cloud::http::FailureKind::Refused) co_return fail(answer.error().message);
        co_return fail(fmt::format("error sending request for url ({}): {}", endpoint, answer.error().message));
      }
      if (answer->head.status < 200 || answer->head.status > 299) {
        log::warn(kTarget, "The update manifest at {} answered {}", endpoint, answer->head.status);
        continue;
      }
      auto manifest = read_manifest(answer->body, target_platform());
      if (!manifest) co_return fail(manifest.error());
      // Anything not strictly newer, including an equal version or a pre-release of the current
      // core, answers null, the same as no update.
      if (!(manifest->parsed > *current)) co_return Reply(json::Value(nullptr));
      json::Object update;
      {
        std::lock_guard lock(mutex);
        // The rid is allocated under the same lock that records the find, so each rid maps to
        // exactly one manifest.
        const std::uint64_t rid = next_rid++;
        update.push_back("rid", rid);
        update.push_back("version", manifest->version);
        update.push_back("currentVersion", settings.current_version);
        update.push_back("date", manifest->pub_date ? json::Value(*manifest->pub_date) : json::Value(nullptr));
        update.push_back("body", manifest->notes ? json::Value(*manifest->notes) : json::Value(nullptr));
        found.emplace(rid, Found{std::move(*manifest)});
        // Only the latest few finds can still be installed.
        while (found.size() > kKeptFinds) found.erase(found.begin());
      }
      co_return Reply(json::Value(std::move(update)));
    }
    // Only unusable addresses change last_failure. Endpoints that answered non-2xx leave it as it
    // was, and with no endpoints the generic text is returned.
    co_return fail(last_failure);
  }

  asio::awaitable<Outcome> download_and_install(std::uint64_t rid, std::uint64_t channel) {
    if (!key) co_return fail(key.error());
    std::optional<Manifest> manifest;
    {
      std::lock_guard lock(mutex);
      // Copies the manifest out under the lock, so a later check evicting this rid cannot affect a
      // download already under way.
      if (auto it = found.find(rid); it != found.end()) manifest = it->second.manifest;
    }
    if (!manifest) co_return fail(fmt::format("Update resource {} not found", rid));
    // The package URL comes from the manifest, so it is held to the same scheme rule as the
    // endpoints.
    if (auto usable = usable_address(manifest->url); !usable) co_return fail(usable.error());

    auto progress = [channel, events = settings.events](std::string_view kind, json::Value data) {
      json::Object payload;
      payload.push_back("channel", channel);
      payload.push_back("event", std::string(kind));
      payload.push_back("data", std::move(data));
      events::emit(events, kProgressEvent, json::Value(std::move(payload)));
    };
    // Pieces are reported in steps, so a large package sends a bounded number of events.
    auto pending = std::make_shared<std::uint64_t>(0);
    cloud::http::Request request;
    request.url = manifest->url;
    request.max_body = kMaxPackageBytes;
    request.check_hop = [this](const cloud::http::Url& hop) { return usable_address(hop.text); };
    // Always lets the download continue; it only emits Started with the Content-Length, or null
    // when there is none.
    request.check_head = [progress](const cloud::http::Head& head) -> Status {
      json::Object data;
      const auto length = head.content_length();
      data.push_back("contentLength", length ? json::Value(*length) : json::Value(nullptr));
      progress("Started", json::Value(std::move(data)));
      return {};
    };
    // pending lives in a shared_ptr, so this callback and the coroutine's flush below see the same
    // counter. For example, six 100 KiB chunks emit 300 KiB twice and leave nothing to flush.
    request.on_body_progress = [progress, pending](std::size_t bytes) {
      *pending += bytes;
      if (*pending < kProgressStep) return;
      json::Object data;
      data.push_back("chunkLength", *pending);
      *pending = 0;
      progress("Progress", json::Value(std::move(data)));
    };
    auto answer = co_await package_client.send(std::move(request));
    if (!answer) co_return fail(fmt::format("Failed to download the update: {}", answer.error().message));
    if (answer->head.status < 200 || answer->head.status > 299)
      co_return fail(fmt::format("Failed to download the update: {}", cloud::http::status_with_reason(answer->head.status)));
    // A Content-Length that disagrees with the body size fails even on a 2xx answer; without the
    // header the size is not checked.
    if (const auto length = answer->head.content_length(); length && *length != answer->body.size())
      co_return fail(fmt::format("Failed to download the update: {} of {} bytes arrived", answer->body.size(), *length));
    if (*pending > 0) {
      json::Object data;
      data.push_back("chunkLength", *pending);
      progress("Progress", json::Value(std::move(data)));
    }
    // Finished follows the download checks and comes before signature verification, so it does not
    // mean the update was installed.
    progress("Finished", json::Value(nullptr));

    // Nothing is written unless the package is the one the release key signed.
    std::string package = std::move(answer->body);
    // Locals in the coroutine frame outlive the co_await, so the blocking job's references stay
    // valid while it runs.
    const PublicKey public_key = *key;
    const std::filesystem::path executable = settings.executable;
    const std::string signature = manifest->signature;
    // Verification and installation share one job, and install_executable is reached only after
    // verify_signature succeeds.
    Status installed = co_await runtime::blocking([&package, &public_key, &signature, &executable]() -> Status {
      if (auto verified = verify_signature(package, signature, public_key); !verified) return verified;
      return install_executable(executable, package);
    });
    if (!installed) {
      log::error(kTarget, "The update to {} was not installed: {}", manifest->version, installed.error());
      co_return fail(installed.error());
    }
    log::info(kTarget, "Installed the update to {} at {}", manifest->version, executable.string());
    co_return Reply(json::Value(nullptr));
  }
};

void answer(dispatch::Responder respond, asio::awaitable<Outcome> task) {
  asio::co_spawn(runtime::io_executor(), std::move(task), [respond](std::exception_ptr error, Outcome outcome) {
    // Every run still produces exactly one response: an escaped std::exception gives its message,
    // and anything else gives a generic text.
    if (error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        return respond(fail(fmt::format("The updater failed: {}", e.what())));
      } catch (...) {
        return respond(fail("The updater failed"));
      }
    }
    respond(std::move(outcome));
  });
}

}  // namespace

std::vector<std::pair<std::string, PluginCall>> updater_plugin(UpdaterSettings settings) {
  auto state = std::make_shared<State>();
  // The version and key are parsed once here; each call later reports a stored failure instead of
  // registration failing.
  state->current = parse_version(settings.current_version);
  // With no pubkey, check answers null before looking at the key, while download_and_install fails
  // with this message.
  state->key = settings.pubkey.empty() ? Result<PublicKey>(fail("updater: plugin not found (this build carries no update key)"))
                                       : parse_public_key(settings.pubkey);
  // settings is moved in last, after current and key were read from it.
  state->settings = std::move(settings);
  std::vector<std::pair<std::string, PluginCall>> calls;
  // Both handlers capture the same State, so a rid recorded by check is visible to
  // download_and_install.
  calls.emplace_back("plugin:updater|check", [state](const dispatch::Request&, dispatch::Responder respond) {
    answer(std::move(respond), state->check());
  });
  calls.emplace_back("plugin:updater|download_and_install", [state](const dispatch::Request& request,
                                                                      dispatch::Responder respond) {
    dispatch::Args args(request);
    // rid is required; channel is optional and defaults to 0, which then appears in every progress
    // event.
    auto rid = args.unsigned_integer("rid");
    if (!rid) return respond(fail(rid.error()));
    auto channel = args.optional_unsigned_integer("channel");
    if (!channel) return respond(fail(channel.error()));
    answer(std::move(respond), state->download_and_install(*rid, channel->value_or(0)));
  });
  return calls;
}

}  // namespace plixta::update
