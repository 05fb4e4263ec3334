// Feeds arbitrary bytes as a command's JSON body through every argument
// reader: none may crash, and each either yields a value or a refusal in the
// one refusal form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dispatch/args.hpp"
#include "json/json.hpp"

namespace {

using plixta::dispatch::Args;
using plixta::dispatch::RawBytes;
using plixta::dispatch::Request;

template <class T>
void check(const plixta::Result<T>& result) {
  if (!result && !result.error().starts_with("invalid args `")) std::abort();
}

void read_everything(const Request& request) {
  const Args args(request);
  for (std::string_view key : {"boardId", "id", "data", "items", "index", "", "a"}) {
    check(args.text(key));
    check(args.optional_text(key));
    check(args.boolean(key));
    check(args.optional_boolean(key));
    check(args.unsigned_integer(key));
    check(args.optional_unsigned_integer(key));
    check(args.text_list(key));
    check(args.json_value(key));
    check(args.required(key));
    check(args.optional(key));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Request request;
  request.name = "fuzz_command";
  if (auto body = plixta::json::parse(text)) {
    request.body = std::move(*body);
  } else {
    request.body = RawBytes{std::string(text)};
  }
  read_everything(request);
  return 0;
}
