#pragma once
// Starts the local backend (devbackend/) on a free port for one test suite,
// the way any client does: spawn it, read its one JSON line (address, key,
// control secret), stop it by its pid. The control interface (seed rows,
// sessions, journal, faults) is reached through the core's own HTTP client.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cloud/client/http.hpp"
#include "json/json.hpp"

extern char** environ;

namespace plixta::testing {

class LocalBackend {
 public:
  LocalBackend() {
    const char* source = std::getenv("PLIXTA_TEST_SOURCE_DIR");
    if (!source) throw std::runtime_error("PLIXTA_TEST_SOURCE_DIR is not set");
    const std::string folder = std::string(source) + "/devbackend";
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"node", "--import", "tsx", "src/main.ts", "--port", "0", nullptr};
    const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("could not start the local backend");
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    auto info = json::parse(line);
    if (!info || !info->is_object()) throw std::runtime_error("the local backend printed no address: " + line);
    url = *info->find("url")->if_string();
    anon_key = *info->find("anonKey")->if_string();
    control_secret = *info->find("controlSecret")->if_string();
    object_host = *info->find("objectHost")->if_string();
  }
  ~LocalBackend() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  // Points the core's configuration at this backend.
  void use() const {
    ::setenv("PLIXTA_SUPABASE_URL", url.c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_ANON_KEY", anon_key.c_str(), 1);
  }

  // A control call; answers the parsed JSON body (null for an empty one).
  json::Value control(std::string method, std::string path, const json::Value* body = nullptr) const {
    std::string text = body ? json::write_compact(*body) : std::string();
    cloud::http::Request request{.method = std::move(method), .url = url + "/control/v1" + path,
                                 .headers = {{"x-control-secret", control_secret}}};
    if (body) {
      request.headers.emplace_back("Content-Type", "application/json");
      request.body = text;
    }
    auto answer = cloud::http::Client().send_blocking(std::move(request));
    if (!answer) throw std::runtime_error("control call failed: " + answer.error().message);
    if (answer->head.status >= 300) throw std::runtime_error("control call answered " + answer->body);
    if (answer->body.empty()) return nullptr;
    auto value = json::parse(answer->body);
    if (!value) throw std::runtime_error("control answer is no JSON: " + answer->body);
    return *value;
  }
  json::Value control(std::string method, std::string path, const json::Value& body) const {
    return control(std::move(method), std::move(path), &body);
  }

  // Journal entries whose path starts with `prefix`, since the last `clear_journal`.
  std::size_t journal_count(std::string_view method, std::string_view prefix) const {
    const json::Value entries = control("GET", "/journal");
    const json::Array* array = entries.if_array();
    if (!array) {
      if (const json::Value* inner = entries.find("entries")) array = inner->if_array();
    }
    std::size_t n = 0;
    for (const auto& e : array ? *array : json::Array{}) {
      const auto* m = e.find("method");
      const auto* p = e.find("path");
      if (m && p && *m->if_string() == method && p->if_string()->starts_with(prefix)) ++n;
    }
    return n;
  }
  void clear_journal() const { control("DELETE", "/journal"); }

  std::string url;
  std::string anon_key;
  std::string control_secret;
  std::string object_host;

 private:
  pid_t pid_ = 0;
};

}  // namespace plixta::testing
