#pragma once
// The updater plugin: the page's `plugin:updater|…` calls.
//
//   check                 → null when no newer version is published, else
//                           {rid, version, currentVersion, date, body}; the rid
//                           names the update found for the install call
//   download_and_install  {rid, channel} → null once the new executable is in
//                           place; meanwhile the event "updater-download-progress"
//                           carries {channel, event: "Started", data: {contentLength}},
//                           {channel, event: "Progress", data: {chunkLength}} and
//                           {channel, event: "Finished", data: null}
//
// The package's minisign signature is checked against the built-in key before
// anything is written; then the executable is replaced atomically. A bad
// signature, another key, a truncated download or a manifest without this
// platform installs nothing. A build without a key never looks for updates:
// `check` answers null, and an install answers "updater: plugin not found …".
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/command.hpp"
#include "events/events.hpp"

namespace plixta::update {

inline constexpr std::string_view kProgressEvent = "updater-download-progress";

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign key file; empty: no updater
  std::string current_version;
  std::filesystem::path executable;  // what an install replaces
  // Tests only: manifests and packages served over plain http on loopback.
  bool allow_plain_http = false;
  // Where the download progress goes.
  std::shared_ptr<events::Channel> events;
};

using PluginCall = std::function<void(const dispatch::Request&, dispatch::Responder)>;

// The plugin's calls by full command name ("plugin:updater|check", …).
std::vector<std::pair<std::string, PluginCall>> updater_plugin(UpdaterSettings settings);

}  // namespace plixta::update
