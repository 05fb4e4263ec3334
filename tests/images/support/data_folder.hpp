#pragma once
// The shared data-folder fixture with the image commands, and helpers to
// write boards and files with chosen ages.
#include <sys/time.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "images/commands.hpp"
#include "storage/commands.hpp"
#include "json/json.hpp"
#include "support/data_folder.hpp"

namespace plixta::images::testing {

// The events the image commands of these tests announce; a test connects its
// recording sink.
inline const std::shared_ptr<events::Channel>& image_events() {
  static const auto channel = std::make_shared<events::Channel>();
  return channel;
}

// The image commands as the test host registers them (no clipboard), with
// the board commands that write the same board files.
inline void register_image_and_board_commands(dispatch::CommandTable& table) {
  register_image_commands(table, nullptr, image_events());
  storage::register_storage_commands(table);
}

class DataFolder : public plixta::testing::DataFolderTest<register_image_and_board_commands> {
 public:
  // Sets the file's modification time to `age_seconds` before now.
  static void age(const std::filesystem::path& p, std::int64_t age_seconds) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t t = std::chrono::duration_cast<std::chrono::seconds>(now).count() - age_seconds;
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ::utimes(p.c_str(), times);
  }
  static std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  static std::string board_header(std::string_view id) {
    return std::string(R"({"id":")") + std::string(id) +
           R"(","name":"B","createdAt":"2026-01-01T00:00:00+00:00","updatedAt":"2026-01-01T00:00:00+00:00","syncVersion":1,"synced":false})";
  }
  // An image element; `thumb` empty means no thumbnailSrc key.
  static std::string image_element(std::string_view id, std::string_view src, std::string_view thumb = "") {
    std::string e = R"({"type":"image","id":")" + std::string(id) +
                    R"(","x":0,"y":0,"width":10,"height":10,"rotation":0,"zIndex":1,"src":")" + std::string(src) +
                    R"(","originalWidth":10,"originalHeight":10)";
    if (!thumb.empty()) e += R"(,"thumbnailSrc":")" + std::string(thumb) + "\"";
    return e + "}";
  }
  // boards.json naming the boards, and one board file per (id, elements).
  void write_boards(const std::vector<std::pair<std::string, std::string>>& boards) {
    std::string index = R"({"version":"0.5.0","boards":[)";
    for (std::size_t i = 0; i < boards.size(); ++i) {
      if (i) index += ",";
      index += board_header(boards[i].first);
      write(local() / "boards" / ("board-" + boards[i].first + ".json"),
            R"({"board":)" + board_header(boards[i].first) + R"(,"elements":[)" + boards[i].second + "]}");
    }
    write(local() / "boards.json", index + "]}");
  }

 protected:
  static dispatch::Outcome call(dispatch::Request request) { return dispatch(std::move(request)); }
  dispatch::Outcome call_json(std::string name, std::string_view args) {
    dispatch::Request request;
    request.name = std::move(name);
    request.body = *json::parse(args);
    return call(std::move(request));
  }
  dispatch::Outcome save_raw(std::string bytes, std::vector<std::pair<std::string, std::string>> headers) {
    dispatch::Request request;
    request.name = "save_image";
    request.body = dispatch::RawBytes{std::move(bytes)};
    for (auto& [k, v] : headers) request.headers.add(k, v);
    return call(std::move(request));
  }
  static std::string answer_json(const dispatch::Outcome& o) {
    if (!o) return "error: " + o.error();
    if (const auto* v = std::get_if<json::Value>(&*o)) return json::write_compact(*v);
    return "raw: " + std::get<dispatch::RawBytes>(*o).bytes;
  }

  std::filesystem::path images() const { return local() / "images"; }
};

}  // namespace plixta::images::testing
