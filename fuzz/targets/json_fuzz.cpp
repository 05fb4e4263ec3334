// The strict reader on arbitrary bytes: it never crashes, refuses with a
// position, and whatever it accepts writes back (compact, indented, generic)
// to text that reads to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Walks the text with the pull reader; it must agree with json::parse on
// whether the document is acceptable.
bool walk(plixta::json::Reader& reader, int depth) {
  char c = reader.peek();
  if (c == '[' && depth < 4) {
    if (!reader.begin_array()) return false;
    while (true) {
      auto more = reader.next_item();
      if (!more) return false;
      if (!*more) return true;
      if (!walk(reader, depth + 1)) return false;
    }
  }
  if (c == '{' && depth < 4) {
    if (!reader.begin_object()) return false;
    std::string key;
    while (true) {
      auto more = reader.next_member(key);
      if (!more) return false;
      if (!*more) return true;
      if (!walk(reader, depth + 1)) return false;
    }
  }
  return bool(reader.read_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plixta::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = parse(text);

  Reader reader(text);
  bool walked = walk(reader, 0) && reader.finish();
  require(walked == bool(value));

  if (!value) {
    require(value.error().find(" at line ") != std::string::npos);
    return 0;
  }
  const std::string compact = write_compact(*value);
  auto again = parse(compact);
  require(again && *again == *value);
  require(write_compact(*again) == compact);

  auto pretty = parse(write_pretty(*value));
  require(pretty && *pretty == *value);

  const Value generic = sorted_generic(*value);
  require(sorted_generic(generic) == generic);
  require(write_compact(sorted_generic(generic)) == write_compact(generic));
  return 0;
}
