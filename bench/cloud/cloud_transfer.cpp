// The cloud client against the local backend, one measurement per process
// (so peak memory belongs to that measurement alone):
//   cloud_transfer tokens    1,000 get_access_token calls from 16 tasks with a
//                            token due for refresh: refresh requests and time
//   cloud_transfer download  a 20 MB signed download, beside curl fetching the
//                            same object
//   cloud_transfer upload    a 20 MB presigned upload, beside curl putting the
//                            same bytes to a presigned address
// Memory is reported as the peak resident growth during the transfer divided
// by the body size ("copies of the body").
#include <sys/resource.h>

#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <future>
#include <string>
#include <vector>

#include "cloud/client/image_transfer.hpp"
#include "cloud/token_refresh/token_refresh.hpp"
#include "json/json.hpp"
#include "support/fake_credential_store.hpp"
#include "support/local_backend.hpp"

namespace {
using namespace plixta;
using Clock = std::chrono::steady_clock;

// 20,000,000 bytes, matching the "20 MB" in the printed labels. It stays below the 64 MiB part
// size that seed sets, so every upload is one PUT.
constexpr std::size_t kBodyBytes = 20 * 1000 * 1000;

// On Linux, ru_maxrss is the process's resident high-water mark in KiB and never falls. Two
// readings therefore give how far a step raised the peak above everything earlier, and 0 if the
// step stayed below it.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts the coroutine on the io executor and blocks this thread until it finishes. An exception
// thrown inside the coroutine is rethrown here by get().
template <class T>
T run(boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime::io_executor(), std::move(task), boost::asio::use_future).get();
}

struct Account {
  std::string user_id, access_token, refresh_token;
};

// Creates a user, a session and the "bench" board on the local backend, then returns the user id
// and the session's two tokens.
Account seed(const testing::LocalBackend& backend) {
  json::Object user{{"email", "bench@example.com"}, {"password", "bench bench bench"}};
  const std::string id = *backend.control("POST", "/users", json::Value(user)).find("id")->if_string();
  json::Object who{{"email", "bench@example.com"}};
  const json::Value session = backend.control("POST", "/sessions", json::Value(who));
  json::Object board{{"id", "bench"}, {"user_id", id}, {"name", "Bench"}};
  backend.control("POST", "/rows/boards", json::Value(board));
  // Single presigned PUTs for the 20 MB body, for ours and for curl alike.
  json::Object settings{{"multipartPartBytes", 64 * 1024 * 1024}};
  backend.control("PATCH", "/settings", json::Value(settings));
  // Empties the request journal, so the refresh count printed by tokens includes none of these
  // setup calls.
  backend.clear_journal();
  return {id, *session.find("access_token")->if_string(), *session.find("refresh_token")->if_string()};
}

// The time includes starting the shell and curl. A failed command is only reported, and its time
// is still returned.
double curl_ms(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed: %s\n", command.c_str());
  return ms_since(start);
}

// Posts the body as JSON to the named backend function with the given token. It throws unless an
// answer arrives with status 200.
std::string function_call(const cloud::CloudClient& client, const std::string& token, const std::string& name,
                          const std::string& body) {
  auto request = client.backend_json_request("POST", client.functions_base() + "/" + name, token, body);
  auto answer = client.http.send_blocking(std::move(request));
  if (!answer || answer->head.status != 200) throw std::runtime_error("function call failed: " + name);
  return answer->body;
}

int tokens(const testing::LocalBackend& backend, const Account& account) {
  auto fake = std::make_shared<testing::FakeCredentialStore>();
  fake->set("refresh_token", account.refresh_token);
  fake->set("access_token", account.access_token);
  // An expiry of "now" means the stored access token is due, so get_valid_access_token has to
  // refresh it. The journal count then shows how many refresh requests the 16 concurrent tasks
  // caused.
  fake->set("expires_at", time::format_rfc3339(time::now()));
  cloud::TokenRefresher refresher(std::make_shared<cloud::auth::SessionStore>(fake), nullptr);
  const auto start = Clock::now();
  std::vector<std::future<int>> tasks;
  // Task t takes calls t, t+16, t+32 and so on below 1000. Tasks 0 to 7 make 63 calls each and
  // tasks 8 to 15 make 62, for 1000 in all.
  for (int t = 0; t < 16; ++t) {
    tasks.push_back(std::async(std::launch::async, [&, t] {
      int ok = 0;
      for (int i = t; i < 1000; i += 16) ok += run(refresher.get_valid_access_token()) ? 1 : 0;
      return ok;
    }));
  }
  int ok = 0;
  for (auto& task : tasks) ok += task.get();
  const double elapsed = ms_since(start);
  // elapsed is in ms: times 1000 gives µs, and divided by the 1000 calls gives µs per call.
  std::printf("get_access_token x1000 from 16 tasks, token due: %d answered, %zu refresh request(s), %.1f ms (%.1f us per call)\n",
              ok, backend.journal_count("POST", "/auth/v1/token"), elapsed, elapsed * 1000 / 1000);
  return 0;
}

// The first upload only puts an object in place to download and is not timed.
int download(const testing::LocalBackend&, const Account& account, const std::string& work) {
  auto client = *cloud::build_cloud_client();
  std::string image(kBodyBytes, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31 + (i >> 13));
  auto path = run(cloud::upload_image_via_presign(client, account.access_token,
                                                  {"bench", image, "bench.png", "image/png", 1, 1}));
  if (!path) throw std::runtime_error(cloud::format_cloud_error(path.error()));
  // Releases the 20 MB source string before the baseline reading, so it does not count as growth
  // during the download.
  image = std::string();
  image.shrink_to_fit();

  const long before = peak_rss_kib();
  const auto start = Clock::now();
  auto bytes = run(cloud::download_cloud_image(client, account.access_token, *path));
  const double ours = ms_since(start);
  if (!bytes || bytes->size() != kBodyBytes) throw std::runtime_error("download failed");
  // Converts KiB growth to bytes over the body size. For example, a growth of 20,000 KiB gives
  // 20,000 × 1024 / 20,000,000 ≈ 1.02 copies.
  const double copies = static_cast<double>(peak_rss_kib() - before) * 1024 / kBodyBytes;

  // Asks the backend for a signed address to the same stored path, valid for 3600 seconds, so curl
  // fetches exactly the object measured above.
  json::Object ask{{"expires_in", 3600}, {"path", *path}};
  const std::string signed_url =
      *json::parse(function_call(client, account.access_token, "get-signed-url", json::write_compact(ask)))
           ->find("url")->if_string();
  const double reference = curl_ms("curl -sS -o " + work + "/curl-download '" + signed_url + "'");
  std::printf("signed download 20 MB: %.1f ms (curl %.1f ms, %.2fx), peak growth %.2f copies of the body\n", ours,
              reference, ours / reference, copies);
  return 0;
}

int upload(const testing::LocalBackend&, const Account& account, const std::string& work) {
  auto client = *cloud::build_cloud_client();
  std::string image(kBodyBytes, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 17 + (i >> 11));
  {
    // Writes the same bytes to a file, because curl reads the PUT body from disk with
    // --data-binary @file.
    std::ofstream(work + "/body", std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
  }
  const long before = peak_rss_kib();
  const auto start = Clock::now();
  auto path = run(cloud::upload_image_via_presign(client, account.access_token,
                                                  {"bench", image, "bench.png", "image/png", 1, 1}));
  const double ours = ms_since(start);
  if (!path) throw std::runtime_error(cloud::format_cloud_error(path.error()));
  // The 1.0 counts the caller's own image string, which is already resident when the baseline is
  // read, so it never shows up as growth.
  const double copies = 1.0 + static_cast<double>(peak_rss_kib() - before) * 1024 / kBodyBytes;

  // curl doing the same three requests: presign, PUT, completion.
  json::Object presign{{"board_id", "bench"}, {"content_type", "image/png"}, {"mode", "presign"},
                       {"size_bytes", static_cast<std::uint64_t>(kBodyBytes)}};
  const std::string function = client.functions_base() + "/upload-to-wasabi";
  const std::string headers = "-H 'apikey: " + client.anon_key + "' -H 'Authorization: Bearer " +
                              account.access_token + "' -H 'Content-Type: application/json'";
  {
    std::ofstream(work + "/presign.json") << json::write_compact(presign);
  }
  // The reference time covers all three curl runs together with the small file writes and the plan
  // read between them.
  const auto reference_start = Clock::now();
  curl_ms("curl -sS -o " + work + "/plan.json -X POST " + headers + " --data-binary @" + work + "/presign.json '" +
          function + "'");
  std::string plan_text;
  {
    std::ifstream in(work + "/plan.json");
    plan_text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto plan = json::parse(plan_text);
  // The completion step needs upload_url for the PUT and path for the completion body, so a
  // presign answer without upload_url stops the run with the raw text.
  if (!plan || !plan->find("upload_url")) throw std::runtime_error("presign failed: " + plan_text);
  curl_ms("curl -sS -o /dev/null -X PUT -H 'Content-Type: image/png' --data-binary @" + work + "/body '" +
          *plan->find("upload_url")->if_string() + "'");
  json::Object complete{{"board_id", "bench"}, {"content_type", "image/png"}, {"filename", "bench.png"},
                        {"height", 1}, {"mode", "complete"}, {"path", *plan->find("path")->if_string()}, {"width", 1}};
  {
    std::ofstream(work + "/complete.json") << json::write_compact(complete);
  }
  curl_ms("curl -sS -o /dev/null -X POST " + headers + " --data-binary @" + work + "/complete.json '" + function + "'");
  const double reference = ms_since(reference_start);
  std::printf("presigned upload 20 MB (presign, PUT, completion): %.1f ms (curl, same three requests, %.1f ms, %.2fx), "
              "peak %.2f copies of the body including the caller's\n",
              ours, reference, ours / reference, copies);
  return 0;
}

}  // namespace

// Seeding happens before the mode is checked, so even a usage error first seeds the backend. An
// unknown mode returns 2, and any exception returns 1.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string work = argc > 2 ? argv[2] : "/tmp";
  try {
    testing::LocalBackend backend;
    backend.use();
    const Account account = seed(backend);
    if (mode == "tokens") return tokens(backend, account);
    if (mode == "download") return download(backend, account, work);
    if (mode == "upload") return upload(backend, account, work);
    std::fprintf(stderr, "usage: cloud_transfer tokens|download|upload [work folder]\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cloud bench failed: %s\n", e.what());
    return 1;
  }
}
