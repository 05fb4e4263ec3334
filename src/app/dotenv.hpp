#pragma once
// The optional `.env` file: found in the working directory or its nearest
// parent, applied line by line without ever replacing a variable the process
// already has (even an empty one).
//
// Grammar: `NAME=value` per line, optional leading `export `, `#` comment
// lines, 'single-quoted' literal values, "double-quoted" values with
// backslash escapes, unquoted values cut at ` #`, and `$NAME` / `${NAME}`
// references in unquoted and double-quoted values; quoted values may span
// lines; a leading byte-order mark is skipped.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plixta::app {

struct Environment {
  std::function<std::optional<std::string>(const std::string& name)> get;
  std::function<void(const std::string& name, const std::string& value)> set;
};
Environment process_environment();

struct DotenvOutcome {
  enum class Kind { Applied, IoError, ParseError } kind = Kind::Applied;
  std::string error;  // the parse failure's description (ParseError only)
  int assigned = 0;   // variables this file set
};

// The first regular file named `.env` from `start` upwards; a directory named
// `.env` is passed over. Nothing when none exists or a look-up fails.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Applies `bytes` in order and stops at the first line that does not parse
// (ParseError) or is not valid UTF-8 (silently, as an IoError); what came
// before stays applied.
DotenvOutcome apply_dotenv(std::string_view bytes, const Environment& env);

// The start-up step: finds, reads and applies `.env` from the working
// directory. I/O problems are silent; a parse failure writes
// "Failed to parse .env file: {}" to standard error. Never stops start-up.
void load_dotenv();

}  // namespace plixta::app
